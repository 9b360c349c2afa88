/*
 * Shows a focusless list of completion candidates under the caret of a CInput pane and keeps it in
 * step with the word being typed. open stores the shared candidates and runs refilter once with
 * opening set. refilter reads the word before the caret, filters, fills, sizes and places the
 * list, or hides it. The filter on the pane's widget handles list keys while the list shows and
 * queues a refilter after any other key. accept swaps the word for the chosen name.
 */
#include "panes/CompletionPopup.h"

#include "panes/CInput.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>

#include <algorithm>

namespace ombrexa {

namespace {

// More would only slow the list down; the word typed narrows it soon enough.
constexpr std::size_t shownAtMost = 400;

} // namespace

CompletionPopup::CompletionPopup(CInput& pane)
    : QListWidget(nullptr), pane(pane) {
    // Together with the two lines below, this keeps the focus in the pane, so keys keep reaching
    // it and pass through the event filter first.
    setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setUniformItemSizes(true);
    setAccessibleName(QStringLiteral("Complétion"));
    connect(this, &QListWidget::itemClicked, this, [this] { accept(); });
    pane.widget()->installEventFilter(this);
}

CompletionPopup::~CompletionPopup() {
    if (pane.widget()) pane.widget()->removeEventFilter(this);
}

CompletionPrefix CompletionPopup::prefixAtCaret(Pos& lineBegin) {
    const Pos caret = pane.caretPos();
    lineBegin = pane.lineStart(pane.lineFromPos(caret));
    // Only the text from the line start to the caret is read; lineBegin lets callers turn
    // prefix.start into a text position.
    return completionPrefixBefore(pane.getTextRange(lineBegin, caret - lineBegin));
}

bool CompletionPopup::open(std::shared_ptr<const CompletionCandidates> given) {
    candidates = std::move(given);
    // Set only for this one refilter, so an empty word offers every candidate now, while an empty
    // word reached later by typing closes the list.
    opening = true;
    refilter();
    opening = false;
    return isVisible();
}

void CompletionPopup::refilter() {
    if (!candidates) return;
    Pos lineBegin = 0;
    const CompletionPrefix prefix = prefixAtCaret(lineBegin);
    shown = candidates->matching(prefix.text);
    if (shown.size() > shownAtMost) shown.resize(shownAtMost);
    // A word typed out in full leaves nothing to complete; a caret that left
    // the word (a blank typed, the word erased) ends the completion.
    if (shown.empty() || (shown.size() == 1 && shown[0].name == prefix.text) ||
        (prefix.text.empty() && !opening)) {
        hide();
        return;
    }
    clear();
    for (const CompletionEntry& entry : shown) {
        QString text = QString::fromStdU16String(entry.name);
        if (!entry.type.empty()) text += QStringLiteral(" : ") + QString::fromStdU16String(entry.type);
        addItem(text);
    }
    setCurrentRow(0);
    // At most 10 rows tall; the width is the content plus 24, clamped to 200..640, e.g. a hint of
    // 150 gives 174, raised to 200.
    const int rows = std::min(count(), 10);
    const int width = std::min(std::max(sizeHintForColumn(0) + 24, 200), 640);
    resize(width, rows * std::max(sizeHintForRow(0), 12) + 2 * frameWidth());
    const std::optional<QPoint> point =
        pane.editorControl().pointOfPosition(pane.caretPos() - Pos(prefix.text.size()));
    move(point ? *point : pane.widget()->mapToGlobal(QPoint(0, 0)));
    show();
    raise();
}

void CompletionPopup::accept() {
    const int row = currentRow();
    // With no valid current row, the list closes without editing.
    if (row < 0 || std::size_t(row) >= shown.size()) {
        hide();
        return;
    }
    Pos lineBegin = 0;
    // The prefix is read again here, so the replacement covers the word as it stands now.
    const CompletionPrefix prefix = prefixAtCaret(lineBegin);
    const std::u16string name = shown[std::size_t(row)].name;
    hide();
    // Closing the typing group on both sides makes the replacement one undoable step, apart from
    // the typing around it.
    pane.closeTypingGroup();
    pane.replaceText(lineBegin + Pos(prefix.start), Pos(prefix.text.size()), name);
    pane.closeTypingGroup();
    pane.caretMoved = true;
}

std::vector<std::u16string> CompletionPopup::shownNames() const {
    std::vector<std::u16string> names;
    if (!isVisible()) return names;
    for (const CompletionEntry& entry : shown) names.push_back(entry.name);
    return names;
}

bool CompletionPopup::eventFilter(QObject* watched, QEvent* event) {
    // While hidden, every event passes untouched.
    if (!isVisible()) return QListWidget::eventFilter(watched, event);
    if (event->type() == QEvent::FocusOut) {
        hide();
    } else if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Tab:
            accept();
            return true;
        case Qt::Key_Escape:
            hide();
            return true;
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            // Sent to the list rather than the pane, and swallowed, so the pane's caret stays put.
            QApplication::sendEvent(this, key);
            return true;
        default:
            // The key goes to the pane as ever; the list follows its word once
            // the key has done its work.
            QTimer::singleShot(0, this, [this] { refilter(); });
            break;
        }
    }
    return QListWidget::eventFilter(watched, event);
}

} // namespace ombrexa
