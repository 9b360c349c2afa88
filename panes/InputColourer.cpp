/*
 * Feeds a ColouredPane's text and edits to a SyntaxColourer and paints the result back into the
 * pane. PaneText serves the lexer its bytes, and textEdited forwards each edit while keeping the
 * flash on its symbol. refresh shows a new opener flash, keeps it above a relaid phrase background
 * and paints the visible colours. The single-shot timer ends the flash by laying the span's former
 * background back.
 */
#include "panes/InputColourer.h"

#include "base/TextCodec.h"
#include "panes/core/ColouredPane.h"

#include <algorithm>
#include <string_view>

namespace ombrexa {

namespace {

// The colour slot whose colour is the flash's background.
constexpr unsigned matchedSlot = 9;

} // namespace

Pos InputColourer::PaneText::textLength() {
    return pane.colouredLength();
}

std::string InputColourer::PaneText::lexerBytes(Pos start, Pos end) {
    const Pos length = pane.colouredLength();
    // Both bounds end up within the text, with end not before start: length 10 with a request for
    // [12, 15) gives [10, 10), which is empty.
    start = std::min<Pos>(start, length);
    end = std::clamp<Pos>(end, start, length);
    std::string bytes = lexerText(pane.colouredText(start, end), pane.countsBytes());
    // The colourer counts on one byte per position, whatever the control gave back.
    bytes.resize(end - start, '\x01');
    return bytes;
}

InputColourer::InputColourer(ColouredPane& pane) : pane(pane), text(pane), colourer(text) {
    flashTimer.setSingleShot(true);
    QObject::connect(&flashTimer, &QTimer::timeout, [this] { endFlash(); });
}

InputColourer::~InputColourer() = default;

void InputColourer::textEdited(const TextEdit& edit) {
    const Pos start = edit.position;
    const Pos oldEnd = edit.removedEnd();
    const Pos delta = edit.lengthChange();
    const bool shrank = edit.shrank();
    if (flash) {
        // The flash stays on its symbol while text changes before it.
        if (start >= flash->second) {
        } else if (oldEnd <= flash->first) {
            // The delta is a magnitude, and shrank gives its sign. For example, a flash on [10,
            // 12) after 3 units are removed from [2, 5) becomes [7, 9).
            flash->first = shrank ? flash->first - delta : flash->first + delta;
            flash->second = shrank ? flash->second - delta : flash->second + delta;
        } else {
            // An edit that overlaps the flash ends it at once.
            flash.reset();
            flashTimer.stop();
        }
    }
    colourer.update(start, oldEnd, delta, shrank, pane.typingUnderWay());
    colourer.noteCaret(pane.caretPosition());
}

void InputColourer::invalidateSpan(Pos start, Pos end) {
    colourer.invalidateSpan(start, end);
}

void InputColourer::refresh() {
    // Called first, so a flash painted afterwards lies on top of the phrase background.
    const bool phraseRelaid = pane.movePhraseBackground();
    if (std::optional<ColourRange> opener = colourer.takeFlash()) {
        // A flash still shown gets its background back before the new one is painted.
        if (flash) restoreBackground(flash->first, flash->second);
        flash = std::pair{opener->start, opener->end};
        flashTimer.start(flashMilliseconds);
        pane.paintBackground(opener->start, opener->end - opener->start,
                             pane.slotColour(matchedSlot));
        pane.repaintPane();
    } else if (flash && phraseRelaid) {
        // The phrase background was laid again over the flash.
        pane.paintBackground(flash->first, flash->second - flash->first,
                             pane.slotColour(matchedSlot));
    }
    // Runs last; it returns early when nothing changed.
    paintVisible(false);
}

void InputColourer::endFlash() {
    flashTimer.stop();
    if (!flash) return;
    const auto [start, end] = *flash;
    flash.reset();
    restoreBackground(start, end);
    pane.repaintPane();
}

void InputColourer::restoreBackground(Pos start, Pos end) {
    // The text may have shrunk since the flash was laid; an empty or out-of-text span does
    // nothing.
    end = std::min<Pos>(end, pane.colouredLength());
    if (start >= end) return;
    pane.clearBackground(start, end - start);
    const auto [phraseStart, phraseEnd] = pane.phraseSpan();
    // Only the overlap with the phrase gets the phrase background back: flash [5, 8) with phrase
    // [6, 20) clears [5, 8) and repaints [6, 8).
    const Pos from = std::max(start, phraseStart);
    const Pos to = std::min(end, phraseEnd);
    if (from < to) pane.paintBackground(from, to - from, pane.phraseBackground());
}

void InputColourer::paintVisible(bool force) {
    const auto [first, last] = pane.visibleSpan();
    // Skipped unless forced, a recolour is pending, or the visible span moved since the last
    // paint.
    if (!force && !colourer.recolourPending() && first == paintedFirst && last == paintedLast)
        return;
    paintedFirst = first;
    paintedLast = last;
    colourer.clearRecolourRequest();
    pane.beginPainting();
    const std::size_t painted =
        colourer.paintVisible(first, last, [this](Pos start, Pos length, ColourSlot slot) {
            pane.paintText(start, length, pane.slotColour(std::size_t(slot)));
        });
    pane.endPainting();
    // The pane is repainted only when the colourer painted something.
    if (painted > 0) pane.repaintPane();
}

} // namespace ombrexa
