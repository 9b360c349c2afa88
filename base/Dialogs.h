#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ombrexa {

// The modal questions and file choosers of the program, behind one interface so
// that tests can answer them. Texts are UTF-16 (what the user reads), paths UTF-8.
enum class Answer { Yes, No, Cancel };

struct FileFilter {
    std::u16string description; // "Fichiers sources caml (*.ml;*.oml;*.mli)"
    std::u16string patterns;    // "*.ml;*.oml;*.mli"
};

struct FileDialogSpec {
    std::vector<FileFilter> filters;
    std::u16string defaultExtension; // added when the user types none
    std::string initialName;         // save dialogs: the proposed name
};

// One recovery copy as the start-up dialog lists it.
struct RecoveryOffer {
    std::u16string name;       // the window's name, or the file's path
    std::u16string date;       // when the copy was last written, as the user reads it
    std::u16string firstLines; // the start of its text, a few lines at most
};

// What the user did with the recovery dialog. Recover opens the chosen copies
// ("Tout récupérer" chooses them all); Discard deletes the chosen copies for
// good; Ignore does neither. A copy neither recovered nor discarded is kept and
// offered again at the next start.
struct RecoveryChoice {
    enum class Action { Recover, Ignore, Discard };
    Action action = Action::Ignore;
    std::vector<bool> chosen; // one per offer, in the offers' order
};

class Dialogs {
  public:
    virtual ~Dialogs() = default;

    // Caption "Message d'Ombrexa": warning icon and OK.
    virtual void warnBox(const std::u16string& text) = 0;
    // Same caption, information icon and OK.
    virtual void infoBox(const std::u16string& text) = 0;
    // Warning icon, Yes and No; true exactly when Yes was pressed.
    virtual bool askYesNo(const std::u16string& text) = 0;
    // Warning icon, Yes, No and Cancel.
    virtual Answer askYesNoCancel(const std::u16string& text) = 0;
    // Caption "À propos d'Ombrexa", information icon.
    virtual void aboutBox(const std::u16string& text) = 0;
    // The end of a search: caption "Ombrexa", information icon, owned by the
    // find dialog in use.
    virtual void searchEndBox(const std::u16string& text) { infoBox(text); }
    // "Aller à la ligne": a line number from 1 to last, offered at current;
    // nothing when cancelled.
    virtual std::optional<int> askLineNumber(int current, int last) {
        (void)current;
        (void)last;
        return std::nullopt;
    }

    // The copies an ended run left behind, in one list with a choice for each.
    virtual RecoveryChoice chooseRecoveries(const std::vector<RecoveryOffer>& offers) = 0;

    // Each chooser returns the chosen path, or the empty string when cancelled.
    virtual std::string chooseOpenFile(const FileDialogSpec& spec) = 0;
    virtual std::string chooseSaveFile(const FileDialogSpec& spec) = 0;
    virtual std::string chooseFolder(const std::u16string& title) = 0;
};

} // namespace ombrexa
