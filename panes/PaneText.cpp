// The find, replace and print operations of the editor pane, which read the
// pane's text as readable 16-bit text.

#include "panes/CRichEdit.h"
#include "panes/TextSearch.h"

namespace ombrexa {

// Maps the selection into units of the readable text, so the search starts there, and maps the hit
// back to pane positions; the outcome reports whether the search had to wrap past the end to find
// it.
FindOutcome CRichEdit::findNext(const std::u16string& text, unsigned flags) {
    const auto [start, end] = getSelection();
    const PaneTextView view(getText(), usesBytes());
    const std::optional<SearchHit> hit =
        findWrapping(view.text(), text, view.unitAt(start), view.unitAt(end), flags);
    if (!hit) return FindOutcome::NotFound;
    setSelection(view.paneAt(hit->occurrence.start), view.paneAt(hit->occurrence.end));
    caretMoved = true;
    return hit->wrapped ? FindOutcome::Wrapped : FindOutcome::Found;
}

std::size_t CRichEdit::replaceAll(const std::u16string& findText, const std::u16string& replacement,
                                  unsigned flags) {
    const PaneTextView view(getText(), usesBytes());
    // Occurrences come in text order: the loop below walks them backwards and the caret sum relies
    // on that order.
    const std::vector<Occurrence> found = allOccurrences(view.text(), findText, flags);
    if (found.empty()) return 0;
    const std::u16string inserted = paneTextOf(replacement);
    // From the last occurrence to the first, so that the positions of those
    // still to come do not move.
    freezeRedraw();
    for (auto it = found.rbegin(); it != found.rend(); ++it) {
        const Pos start = view.paneAt(it->start);
        const Pos end = view.paneAt(it->end);
        aboutToReplace(start, end);
        replaceRange(start, end - start, inserted, 0);
    }
    // Where the last replacement now ends.
    Pos caret = view.paneAt(found.back().start) + inserted.size();
    // Each earlier replacement shifts the last one by its change in length. Example: occurrences
    // 0..2 and 5..7 replaced by three units give caret 5+3=8, then 8+3-2=9.
    for (std::size_t i = 0; i + 1 < found.size(); ++i)
        caret = caret + inserted.size() - (view.paneAt(found[i].end) - view.paneAt(found[i].start));
    setSelection(caret, caret);
    caretMoved = true;
    thawRedraw();
    return found.size();
}

std::vector<std::pair<Pos, Pos>> CRichEdit::findAll(const std::u16string& text, unsigned flags) {
    std::vector<std::pair<Pos, Pos>> spans;
    // An empty search text yields no spans at once, before the text is read.
    if (text.empty()) return spans;
    const PaneTextView view(getText(), usesBytes());
    const std::vector<Occurrence> found = allOccurrences(view.text(), text, flags);
    spans.reserve(found.size());
    for (const Occurrence& occurrence : found)
        spans.emplace_back(view.paneAt(occurrence.start), view.paneAt(occurrence.end));
    return spans;
}

bool CRichEdit::selectionIsOccurrence(const std::u16string& text, unsigned flags) {
    const auto [start, end] = getSelection();
    if (start == end) return false;
    const PaneTextView view(getText(), usesBytes());
    const std::size_t from = view.unitAt(start);
    const std::size_t to = view.unitAt(end);
    // A selection that cuts a character in two is no occurrence.
    if (view.paneAt(from) != start || view.paneAt(to) != end) return false;
    return isOccurrence(view.text(), text, from, to, flags);
}

std::u16string CRichEdit::selectedText() {
    const auto [start, end] = getSelection();
    // Only the selected range is read and converted, not the whole text.
    const std::u16string units = getTextRange(start, end - start);
    return PaneTextView(units, usesBytes()).text();
}

PrintJob CRichEdit::printJob(const std::vector<PrintRun>& paneRuns) {
    const PaneTextView view(getText(), usesBytes());
    PrintJob job;
    job.text = QString::fromStdU16String(view.text());
    // Swapping each "\r" for one "\n" keeps the text's length, so the run positions below still
    // match PrintJob::text.
    job.text.replace(u'\r', u'\n');
    job.runs.reserve(paneRuns.size());
    for (const PrintRun& run : paneRuns)
        job.runs.push_back({view.unitAt(run.start), view.unitAt(run.end), run.colour});
    return job;
}

} // namespace ombrexa
