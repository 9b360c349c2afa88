/*
 * Implements the Dialogs interface with Qt message boxes, an integer input dialog, the recovery
 * dialog and file choosers, each parented to the owner widget held by QtDialogs. All message boxes
 * go through showBox, which makes their text selectable and returns the button pressed. The file
 * choosers build their Qt name filter from a FileDialogSpec through filterString. They return the
 * chosen path as UTF-8, or an empty string when the user cancels. Texts come in as UTF-16 and are
 * turned into QString with qs.
 */
#include "platform/QtDialogs.h"

#include "platform/FrenchInterface.h"
#include "platform/QtText.h"
#include "platform/RecoveryDialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QStringList>

namespace ombrexa {

namespace {

// Caption shared by warnBox, infoBox, askYesNo and askYesNoCancel; aboutBox and searchEndBox pass
// their own.
const QString messageCaption = QStringLiteral("Message d'Ombrexa");

// Each filter as its description followed by its patterns in the dialog's own
// form; the dialog hides that last part (HideNameFilterDetails), so the user
// reads each description once, as it is written, whether or not it names its
// patterns itself.
QString filterString(const FileDialogSpec& spec) {
    QStringList parts;
    for (const auto& f : spec.filters) {
        QString patterns = qs(f.patterns);
        // Semicolons between patterns become spaces, the separator Qt expects inside the
        // parentheses; description "Source" with patterns "*.ml;*.mli" gives "Source (*.ml
        // *.mli)".
        patterns.replace(u';', u' ');
        parts << qs(f.description) + QStringLiteral(" (") + patterns + u')';
    }
    // ";;" separates filters in a Qt name-filter string; an empty filter list gives an empty
    // string.
    return parts.join(QStringLiteral(";;"));
}

// A message box whose text can be selected and copied: an address or a path
// it names is often what the user needs next.
QMessageBox::StandardButton showBox(QWidget* owner, QMessageBox::Icon icon, const QString& caption,
                                    const std::u16string& text,
                                    QMessageBox::StandardButtons buttons = QMessageBox::Ok) {
    QMessageBox box(icon, caption, qs(text), buttons, owner);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // exec blocks until the box closes; its int result is the standard button pressed, cast back
    // to the enum.
    return QMessageBox::StandardButton(box.exec());
}

} // namespace

void QtDialogs::warnBox(const std::u16string& text) {
    showBox(owner, QMessageBox::Warning, messageCaption, text);
}

void QtDialogs::infoBox(const std::u16string& text) {
    showBox(owner, QMessageBox::Information, messageCaption, text);
}

bool QtDialogs::askYesNo(const std::u16string& text) {
    // Any result other than Yes gives false.
    return showBox(owner, QMessageBox::Warning, messageCaption, text,
                   QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

std::optional<int> QtDialogs::askLineNumber(int current, int last) {
    bool ok = false;
    // The spin box limits the value to 1..last in steps of 1, starting from current; ok stays
    // false when the user cancels.
    const int line = QInputDialog::getInt(
        owner, QStringLiteral("Aller à la ligne"),
        QStringLiteral("Numéro de ligne (1 - %1)\u00A0:").arg(last), current, 1, last, 1, &ok);
    // A cancel gives nullopt, so the caller can tell it apart from any line number.
    if (!ok) return std::nullopt;
    return line;
}

RecoveryChoice QtDialogs::chooseRecoveries(const std::vector<RecoveryOffer>& offers) {
    RecoveryDialog dialog(offers, owner);
    dialog.exec();
    RecoveryChoice choice = dialog.choice();
    // Pads the marks with false, or trims them, to exactly one per offer, so callers can index
    // chosen by offer position even when the dialog ended through Ignore with no marks stored.
    choice.chosen.resize(offers.size(), false);
    return choice;
}

Answer QtDialogs::askYesNoCancel(const std::u16string& text) {
    switch (showBox(owner, QMessageBox::Warning, messageCaption, text,
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    // Cancel, and any other result, maps to Cancel.
    default:
        return Answer::Cancel;
    }
}

void QtDialogs::aboutBox(const std::u16string& text) {
    showBox(owner, QMessageBox::Information, QStringLiteral("À propos d'Ombrexa"), text);
}

void QtDialogs::searchEndBox(const std::u16string& text) {
    // The find dialog is the active window when one of its buttons was pressed.
    QWidget* active = QApplication::activeWindow();
    // Falls back to the owner when no window of the application is active.
    showBox(active ? active : owner, QMessageBox::Information, QStringLiteral("Ombrexa"), text);
}

std::string QtDialogs::chooseOpenFile(const FileDialogSpec& spec) {
    QFileDialog dialog(owner);
    showFrenchFileDetails(dialog);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(filterString(spec));
    // The default suffix is added to a typed name that has no extension.
    dialog.setDefaultSuffix(qs(spec.defaultExtension));
    // A cancel, or an accept with no file, returns an empty string, which callers take as no file
    // chosen.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return utf8(dialog.selectedFiles().front());
}

std::string QtDialogs::chooseSaveFile(const FileDialogSpec& spec) {
    QFileDialog dialog(owner);
    showFrenchFileDetails(dialog);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(filterString(spec));
    dialog.setDefaultSuffix(qs(spec.defaultExtension));
    // Pre-fills the name field with the spec's initial name, converted from UTF-8.
    dialog.selectFile(qpath(spec.initialName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return utf8(dialog.selectedFiles().front());
}

std::string QtDialogs::chooseFolder(const std::u16string& title) {
    // getExistingDirectory gives an empty string on cancel, so this returns an empty string too.
    return utf8(QFileDialog::getExistingDirectory(owner, qs(title)));
}

} // namespace ombrexa
