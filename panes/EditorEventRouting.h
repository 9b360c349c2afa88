#pragma once

#include "panes/EditorControl.h"

#include <QEvent>
#include <QHelpEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPoint>
#include <QString>
#include <QToolTip>

#include <functional>
#include <optional>

namespace ombrexa {

// How both edit controls hand keys and clicks to the pane before acting on
// them. Header-only because the Scintilla control lives in a plugin that links
// none of the program's Qt libraries.

namespace editorrouting {

// Keys with Ctrl held belong to the main window's commands (send, cut, copy,
// paste, undo, ...): the control declines the override so that the window's
// shortcuts see them first.
inline bool declineShortcutOverride(QEvent* event) {
    if (event->type() != QEvent::ShortcutOverride) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (!(key->modifiers() & Qt::ControlModifier)) return false;
    key->ignore();
    return true;
}

// The characters a key press types, as the pane sees them. Enter, Escape,
// Backspace and Tab type their control character even when the platform
// delivers the key without text.
inline QString typedText(const QKeyEvent* event) {
    QString text = event->text();
    if (!text.isEmpty()) return text;
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return text;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return QString(QChar(13));
    case Qt::Key_Escape:
        return QString(QChar(27));
    case Qt::Key_Backspace:
        return QString(QChar(8));
    case Qt::Key_Tab:
        return QString(QChar(9));
    default:
        return text;
    }
}

inline void reportTyped(EditorEvents* events, const QString& text) {
    for (QChar ch : text)
        events->onChar(ch.unicode());
}

// The control's own clipboard and history keys. Text must enter and leave a
// pane through the pane's commands, which record the undo kind and mind the
// phrase highlight, so the control never acts on these itself.
inline bool isOwnEditingKey(const QKeyEvent* event) {
    if (!(event->modifiers() & Qt::ControlModifier)) return false;
    for (auto key : {QKeySequence::Undo, QKeySequence::Redo, QKeySequence::Cut, QKeySequence::Copy,
                     QKeySequence::Paste, QKeySequence::SelectAll})
        if (event->matches(key)) return true;
    return false;
}

// The keys that only move the caret or stretch the selection.
inline bool isCaretKey(const QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return true;
    default:
        return false;
    }
}

// Runs the pane's handlers for a key press. Returns true when the control must
// not see the key: Enter (the pane decides what a line end is) and the keys of
// isOwnEditingKey.
inline bool routeKeyPress(EditorEvents* events, QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (events) {
        if (isCaretKey(event))
            events->onCaretKey();
        else if (!enter)
            events->onKeyDown();
        else if (event->key() == Qt::Key_Enter)
            events->onKeypadEnter();
        else
            events->onEnter();
        reportTyped(events, typedText(event));
    }
    return enter || isOwnEditingKey(event);
}

inline void routeKeyRelease(EditorEvents* events, QKeyEvent*) {
    if (events) events->onKeyUp();
}

inline void routeMouseRelease(EditorEvents* events, QMouseEvent* event) {
    if (events && event->button() == Qt::LeftButton)
        events->onLeftButtonUp(event->modifiers() & Qt::ControlModifier);
}

// Characters composed by an input method are typed characters too.
inline void routeInputMethod(EditorEvents* events, QInputMethodEvent* event) {
    if (events) reportTyped(events, event->commitString());
}

inline void routeFocusIn(EditorEvents* events) {
    if (events) events->onFocusIn();
}

// An edit widget of either control, with its keys, clicks and focus handed to
// the pane first.
template <typename Base> class RoutedEditor : public Base {
  public:
    explicit RoutedEditor(QWidget* parent) : Base(parent) {}

    EditorEvents* events = nullptr;
    // The text position under a point of the viewport, for tooltips.
    std::function<std::optional<Pos>(QPoint)> positionAt;

  protected:
    // Tooltips come from the pane: the message of a mark under the mouse.
    bool viewportEvent(QEvent* event) override {
        if (event->type() == QEvent::ToolTip && events && positionAt) {
            auto* help = static_cast<QHelpEvent*>(event);
            const std::optional<Pos> position = positionAt(help->pos());
            const std::u16string tip = position ? events->toolTipAt(*position) : std::u16string();
            if (tip.empty())
                QToolTip::hideText();
            else
                QToolTip::showText(help->globalPos(), QString::fromStdU16String(tip), this);
            return true;
        }
        return Base::viewportEvent(event);
    }

    void mouseDoubleClickEvent(QMouseEvent* event) override {
        Base::mouseDoubleClickEvent(event);
        if (events && event->button() == Qt::LeftButton) events->onDoubleClick();
    }

    bool event(QEvent* event) override {
        if (declineShortcutOverride(event)) return true;
        return Base::event(event);
    }

    void keyPressEvent(QKeyEvent* event) override {
        if (routeKeyPress(events, event)) {
            event->accept();
            return;
        }
        Base::keyPressEvent(event);
    }

    void keyReleaseEvent(QKeyEvent* event) override {
        routeKeyRelease(events, event);
        Base::keyReleaseEvent(event);
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        routeMouseRelease(events, event);
        Base::mouseReleaseEvent(event);
    }

    void inputMethodEvent(QInputMethodEvent* event) override {
        routeInputMethod(events, event);
        Base::inputMethodEvent(event);
    }

    void focusInEvent(QFocusEvent* event) override {
        routeFocusIn(events);
        Base::focusInEvent(event);
    }
};

} // namespace editorrouting

} // namespace ombrexa
