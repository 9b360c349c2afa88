/*
 * Declares the Qt side of Dialogs. Every method shows a modal dialog parented to owner, a widget
 * pointer that is given at construction or later through setOwner. It may be null, in which case
 * Qt shows each dialog as a window of its own.
 */
#pragma once

#include "base/Dialogs.h"

// A forward declaration is enough because only a pointer is held.
class QWidget;

namespace ombrexa {

// The program's real message boxes and file choosers, owned by the main window.
class QtDialogs : public Dialogs {
  public:
    explicit QtDialogs(QWidget* owner = nullptr) : owner(owner) {}
    void setOwner(QWidget* widget) { owner = widget; }

    void warnBox(const std::u16string& text) override;
    void infoBox(const std::u16string& text) override;
    bool askYesNo(const std::u16string& text) override;
    Answer askYesNoCancel(const std::u16string& text) override;
    void aboutBox(const std::u16string& text) override;
    RecoveryChoice chooseRecoveries(const std::vector<RecoveryOffer>& offers) override;
    void searchEndBox(const std::u16string& text) override;
    std::optional<int> askLineNumber(int current, int last) override;
    std::string chooseOpenFile(const FileDialogSpec& spec) override;
    std::string chooseSaveFile(const FileDialogSpec& spec) override;
    std::string chooseFolder(const std::u16string& title) override;

  private:
    // Not owned; read each time a dialog is shown, so a setOwner call takes effect with the next
    // dialog.
    QWidget* owner;
};

} // namespace ombrexa
