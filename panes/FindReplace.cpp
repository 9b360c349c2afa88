/*
 * Keeps at most one FindDialog alive over a FindRecord it owns, and turns the dialog's actions
 * into calls on the host's find target. refreshMatches highlights the occurrences in the host's
 * highlight target and shows the "n sur m" count. It skips all work while its Looked snapshot of
 * target, edits, selection, text and options is unchanged. Outcomes go to the dialog when one
 * exists and to the host's status bar.
 */
#include "panes/FindReplace.h"

#include "base/Dialogs.h"
#include "panes/CRichEdit.h"
#include "panes/TextSearch.h"

#include <QString>

#include <algorithm>

namespace ombrexa {

// 0 gives "Aucun remplacement", 1 gives "1 remplacement", 5 gives "5 remplacements".
std::u16string replacementCountText(std::size_t count) {
    if (count == 0) return u"Aucun remplacement";
    if (count == 1) return u"1 remplacement";
    return QString::number(count).toStdU16String() + u" remplacements";
}

// current is the 1-based index of the selection among the occurrences, or 0 when it is none of
// them. For example, 3 and 12 give "3 sur 12", while 0 and 12 give "12 occurrences".
std::u16string matchCountText(std::size_t current, std::size_t total) {
    const auto number = [](std::size_t n) { return QString::number(n).toStdU16String(); };
    if (current > 0) return number(current) + u" sur " + number(total);
    if (total == 0) return u"Aucune occurrence";
    if (total == 1) return u"1 occurrence";
    return number(total) + u" occurrences";
}

FindReplace::FindReplace(FindReplaceHost& host) : host(host) {}

FindReplace::~FindReplace() {
    // current is a QPointer, so data() is null once the dialog is gone, and deleting null does
    // nothing.
    delete current.data();
}

void FindReplace::openFindDialog() {
    open(false);
}

void FindReplace::openReplaceDialog() {
    open(true);
}

void FindReplace::open(bool replace) {
    CRichEdit* target = host.findTarget();
    // With no document window, nothing opens and the menu is left alone.
    if (!target) return;
    // The menu item of the dialog being shown is disabled, and the other stays enabled so the user
    // can switch.
    host.enableFindCommands(replace, !replace);
    // The same kind is already open: it is only brought forward, keeping its fields.
    if (current && current->isReplaceDialog() == replace) {
        current->show();
        current->raise();
        current->activateWindow();
        return;
    }
    if (current) {
        // Switching kind destroys the old dialog but keeps shared, so the texts and options carry
        // over.
        destroyDialogs();
    } else {
        // From the closed state the record starts afresh, and the find text comes from the
        // selection, cut to maxTextLength.
        shared = FindRecord{};
        // Down from the caret: a search started at the top of the text finds
        // what follows it.
        shared.flags = FindDown;
        shared.findWhat = target->selectedText().substr(0, FindRecord::maxTextLength);
    }
    current = new FindDialog(shared, replace, host.findDialogOwner(),
                             [this](FindAction action) { handle(action); });
    current->show();
    current->raise();
    current->activateWindow();
    // Called after show, because refreshMatches does nothing unless the dialog is visible.
    refreshMatches();
}

void FindReplace::destroyDialogs() {
    clearMatches();
    if (!current) return;
    // current is cleared first, so any call made meanwhile sees no dialog.
    FindDialog* gone = current;
    current = nullptr;
    gone->hide();
    // The dialog may be the one whose button is being handled.
    gone->deleteLater();
}

void FindReplace::handle(FindAction action) {
    if (action == FindAction::Closing) {
        // With no dialog left, both menu commands are enabled again.
        host.enableFindCommands(true, true);
        destroyDialogs();
        return;
    }
    if (action == FindAction::SearchChanged) {
        refreshMatches();
        return;
    }
    CRichEdit* target = host.findTarget();
    if (!target) return;
    // The count comes first: a search that started again from the other end
    // says so over it in the status bar.
    switch (action) {
    case FindAction::FindNext: {
        const FindOutcome outcome = target->findNext(shared.findWhat, shared.flags);
        refreshMatches();
        reportSearch(outcome, shared.flags);
        break;
    }
    case FindAction::Replace: {
        const FindOutcome outcome =
            target->replaceFromDialog(shared.findWhat, shared.replaceWith, shared.flags);
        refreshMatches();
        reportSearch(outcome, shared.flags);
        break;
    }
    case FindAction::ReplaceAll: {
        const std::size_t count =
            target->replaceAllFromDialog(shared.findWhat, shared.replaceWith, shared.flags);
        refreshMatches();
        reportReplacements(count);
        break;
    }
    // Listed so that the switch covers every enumerator; both actions returned earlier.
    case FindAction::Closing:
    case FindAction::SearchChanged:
        break;
    }
}

void FindReplace::clearMatches() {
    // The pane is touched only while its widget still exists, as tracked by the QPointer.
    if (highlighted && highlightedWidget) highlighted->editorControl().setFindMatches({});
    highlighted = nullptr;
    highlightedWidget = nullptr;
    looked.reset();
}

void FindReplace::refreshMatches() {
    if (!current || !current->isVisible()) {
        clearMatches();
        return;
    }
    CRichEdit* pane = host.highlightTarget();
    CRichEdit* target = host.findTarget();
    // When the highlights are on another pane, or their widget is gone, they are taken off before
    // the new look.
    if (highlighted && (!highlightedWidget || highlighted != pane)) clearMatches();
    // FindDown is masked out, so toggling Haut/Bas leaves the snapshot equal and nothing is
    // searched again.
    Looked now{target,
               pane ? pane->editCount() : 0,
               target ? target->editCount() : 0,
               target ? target->getSelection() : std::pair<Pos, Pos>{},
               shared.findWhat,
               shared.flags & ~unsigned(FindDown)};
    if (looked == now) return;
    // Only what changed is looked for again: a move of the caret changes the
    // count, not the highlights.
    const bool searchChanged = !looked || looked->findWhat != now.findWhat ||
                               looked->flags != now.flags ||
                               looked->highlightEdits != now.highlightEdits || !highlighted;
    looked = now;
    // A host without a highlight target returns null, and then nothing is highlighted.
    if (pane && searchChanged) {
        pane->editorControl().setFindMatches(pane->findAll(shared.findWhat, shared.flags));
        highlighted = pane;
        highlightedWidget = pane->widget();
    }
    // With no find text the count is blanked in the dialog only, and the status bar keeps its last
    // text.
    if (!target || shared.findWhat.empty()) {
        current->showCount(u"");
        return;
    }
    const std::vector<std::pair<Pos, Pos>> all = target->findAll(shared.findWhat, shared.flags);
    // The selection must equal an occurrence's exact span. If it is the third of 12, index is 3
    // and the text is "3 sur 12"; a bare caret matches none, giving "12 occurrences".
    const auto at = std::find(all.begin(), all.end(), now.selection);
    const std::size_t index = at == all.end() ? 0 : std::size_t(at - all.begin()) + 1;
    const std::u16string text = matchCountText(index, all.size());
    current->showCount(text);
    host.showMatchCount(text);
}

void FindReplace::findAgain(bool down) {
    if (shared.findWhat.empty()) {
        openFindDialog();
        return;
    }
    CRichEdit* target = host.findTarget();
    if (!target) return;
    // Only this search gets the forced direction; shared.flags, and with it the dialog's Haut/Bas,
    // stay as they were.
    const unsigned flags = down ? shared.flags | FindDown : shared.flags & ~unsigned(FindDown);
    const FindOutcome outcome = target->findNext(shared.findWhat, flags);
    refreshMatches();
    reportSearch(outcome, flags);
}

// Said in the dialog, which the user is looking at, and in the status bar,
// which stays once the dialog is closed.
void FindReplace::reportReplacements(std::size_t count) {
    const std::u16string text = replacementCountText(count);
    // current is null when F3 is used with no dialog open.
    if (current) current->showOutcome(text);
    host.showFindStatus(text);
}

void FindReplace::reportSearch(FindOutcome outcome, unsigned flags) {
    switch (outcome) {
    case FindOutcome::Found:
        // Clears an earlier wrap message, so it does not stay next to a later find.
        if (current) current->showOutcome(u"");
        break;
    case FindOutcome::Wrapped: {
        // The selection jumped to the other end: the user must not take it for
        // the next occurrence on the way.
        const std::u16string text =
            flags & FindDown ? u"Recherche reprise au début" : u"Recherche reprise à la fin";
        if (current) current->showOutcome(text);
        host.showFindStatus(text);
        break;
    }
    case FindOutcome::NotFound:
        if (current) current->showOutcome(u"");
        // Only a message box says it; the status bar is not updated.
        host.findDialogs().searchEndBox(u"Recherche achevée");
        break;
    }
}

} // namespace ombrexa
