#include "toplevel/DirectCommand.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>

namespace ombrexa {

namespace {

// The keys of the line's own editing; any other key with Ctrl is the main
// window's (Ctrl+K Interrompre rather than the line's delete to its end,
// Ctrl+L back to the input pane, Ctrl+Entrée...).
bool editsTheLine(const QKeyEvent* key) {
    for (const QKeySequence::StandardKey standard :
         {QKeySequence::Copy, QKeySequence::Cut, QKeySequence::Paste, QKeySequence::SelectAll,
          QKeySequence::Undo, QKeySequence::Redo, QKeySequence::MoveToPreviousWord,
          QKeySequence::MoveToNextWord, QKeySequence::SelectPreviousWord,
          QKeySequence::SelectNextWord, QKeySequence::DeleteStartOfWord,
          QKeySequence::DeleteEndOfWord})
        if (key->matches(standard)) return true;
    return false;
}

} // namespace

DirectCommand::DirectCommand(CommandHistory& history, QWidget* parent)
    : QWidget(parent), history(history), walk(history), label(new QLabel(this)),
      edit(new QLineEdit(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 1, 2, 1);
    row->setSpacing(4);
    label->setText(QStringLiteral("Commande directe\u00A0:"));
    label->setBuddy(edit);
    edit->setAccessibleName(QStringLiteral("Commande directe"));
    edit->setPlaceholderText(QStringLiteral("une phrase pour Caml, Entrée pour l'envoyer"));
    edit->setClearButtonEnabled(false);
    edit->installEventFilter(this);
    row->addWidget(label);
    row->addWidget(edit, 1);
    // A line changed by hand is the new draft of the next walk.
    connect(edit, &QLineEdit::textEdited, this, [this] { walk.reset(); });
}

bool DirectCommand::hasFocus() const {
    return edit->hasFocus();
}

void DirectCommand::focusField() {
    edit->setFocus(Qt::ShortcutFocusReason);
}

void DirectCommand::show(const std::u16string& text) {
    edit->setText(QString::fromStdU16String(text));
    edit->end(false);
}

bool DirectCommand::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit && event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->modifiers() & Qt::ControlModifier) && !editsTheLine(key)) {
            key->ignore();
            return true;
        }
        return false;
    }
    if (watched != edit || event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // A window key that reached the line (its command is grayed) does nothing.
    if ((key->modifiers() & Qt::ControlModifier) && !editsTheLine(key)) return true;
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        submit();
        return true;
    case Qt::Key_Up:
        if (const auto entry = walk.older(edit->text().toStdU16String())) show(*entry);
        return true;
    case Qt::Key_Down:
        if (const auto entry = walk.newer()) show(*entry);
        return true;
    default:
        return false;
    }
}

void DirectCommand::submit() {
    const std::u16string line = edit->text().toStdU16String();
    if (edit->text().trimmed().isEmpty()) return;
    history.add(line);
    walk.reset();
    edit->clear();
    if (historyChanged) historyChanged();
    if (submitted) submitted(line);
}

} // namespace ombrexa
