#include "panes/InputColourer.h"

#include "base/TextCodec.h"

#include <algorithm>
#include <string_view>

namespace ombrexa {

namespace {

constexpr unsigned matchedSlot = 9;

} // namespace

Pos InputColourer::PaneText::textLength() {
    return pane.detectedLength();
}

std::string InputColourer::PaneText::lexerBytes(Pos start, Pos end) {
    const Pos length = pane.detectedLength();
    start = std::min<Pos>(start, length);
    end = std::clamp<Pos>(end, start, length);
    std::string bytes = lexerText(pane.detectedText(start, end), pane.usesBytes());
    // A zero unit would end the lexer's text early: read it as any other odd byte.
    bytes.resize(end - start, '\x01');
    return bytes;
}

InputColourer::InputColourer(CInput& pane) : pane(pane), text(pane), colourer(text) {
    flashTimer.setSingleShot(true);
    QObject::connect(&flashTimer, &QTimer::timeout, [this] { endFlash(); });
}

InputColourer::~InputColourer() = default;

void InputColourer::update(Pos start, Pos oldEnd, Pos delta, bool shrank) {
    if (flash) {
        // The flash stays on its symbol while text changes before it.
        if (start >= flash->second) {
        } else if (oldEnd <= flash->first) {
            flash->first = shrank ? flash->first - delta : flash->first + delta;
            flash->second = shrank ? flash->second - delta : flash->second + delta;
        } else {
            flash.reset();
            flashTimer.stop();
        }
    }
    colourer.update(start, oldEnd, delta, shrank, pane.history().currentKind() == UndoKind::Typing);
}

void InputColourer::invalidateSpan(Pos start, Pos end) {
    colourer.invalidateSpan(start, end);
}

void InputColourer::noteCaret(Pos position) {
    colourer.noteCaret(position);
}

void InputColourer::refresh() {
    const bool phraseRelaid = pane.refreshPhrase();
    if (std::optional<ColourRange> opener = colourer.takeFlash()) {
        if (flash) restoreBackground(flash->first, flash->second);
        flash = std::pair{opener->start, opener->end};
        flashTimer.start(flashMilliseconds);
        pane.setBackColour(opener->start, opener->end - opener->start,
                           pane.colourTable[matchedSlot]);
        pane.repaint();
    } else if (flash && phraseRelaid) {
        // The phrase background was laid again over the flash.
        pane.setBackColour(flash->first, flash->second - flash->first,
                           pane.colourTable[matchedSlot]);
    }
    paintVisible(false);
}

void InputColourer::endFlash() {
    flashTimer.stop();
    if (!flash) return;
    const auto [start, end] = *flash;
    flash.reset();
    restoreBackground(start, end);
    pane.repaint();
}

void InputColourer::restoreBackground(Pos start, Pos end) {
    end = std::min<Pos>(end, pane.detectedLength());
    if (start >= end) return;
    pane.clearBackColour(start, end - start);
    const Pos from = std::max(start, pane.phraseStart);
    const Pos to = std::min(end, pane.phraseEnd);
    if (from < to) pane.setBackColour(from, to - from, pane.phraseColour());
}

void InputColourer::paintVisible(bool force) {
    const Pos first = pane.editorControl().firstVisiblePos();
    const Pos last = pane.editorControl().lastVisiblePos();
    if (!force && !colourer.recolourPending() && first == paintedFirst && last == paintedLast)
        return;
    paintedFirst = first;
    paintedLast = last;
    colourer.clearRecolourRequest();
    pane.freezeRedraw();
    pane.editorControl().beginColourBatch();
    const std::size_t painted =
        colourer.paintVisible(first, last, [this](Pos start, Pos length, ColourSlot slot) {
            pane.setTextColour(start, length, pane.colourTable[std::size_t(slot)]);
        });
    pane.editorControl().endColourBatch();
    pane.thawRedraw();
    if (painted > 0) pane.repaint();
}

} // namespace ombrexa
