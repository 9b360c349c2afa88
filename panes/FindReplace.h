#pragma once

#include "panes/FindDialog.h"
#include "panes/TextSearch.h"

#include <QPointer>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <string>

namespace ombrexa {

class CRichEdit;
class Dialogs;

// What find and replace need of the main window.
class FindReplaceHost {
  public:
    virtual ~FindReplaceHost() = default;
    // The pane the dialogs act on: the focused pane of the active document
    // window, so it follows the focus between panes and windows. None when no
    // document window is open.
    virtual CRichEdit* findTarget() = 0;
    // The menu items "Rec&hercher..." and "Rechercher et R&emplacer...".
    virtual void enableFindCommands(bool find, bool replace) = 0;
    virtual Dialogs& findDialogs() = 0;
    virtual QWidget* findDialogOwner() = 0;
    // A word on the outcome for the status bar, e.g. "3 remplacements". A
    // window without a status bar lets it go.
    virtual void showFindStatus(const std::u16string& text) { (void)text; }
    // The pane whose occurrences are highlighted while a dialog is open: the
    // active document's input pane. None: nothing is highlighted.
    virtual CRichEdit* highlightTarget() { return nullptr; }
    // The count of the occurrences ("3 sur 12") for the status bar.
    virtual void showMatchCount(const std::u16string& text) { (void)text; }
};

// "3 sur 12" when the selection is occurrence 3 of 12, else "12 occurrences",
// "1 occurrence" or "Aucune occurrence".
std::u16string matchCountText(std::size_t current, std::size_t total);

// "Aucun remplacement", "1 remplacement", "N remplacements".
std::u16string replacementCountText(std::size_t count);

// The program's one pair of find dialogs: at most one of them exists at a
// time, and both share one record, so switching keeps the texts and options.
// Opening from the closed state takes the target's selection as the find text
// and resets the options (direction down, both options off).
class FindReplace {
  public:
    explicit FindReplace(FindReplaceHost& host);
    ~FindReplace();
    FindReplace(const FindReplace&) = delete;
    FindReplace& operator=(const FindReplace&) = delete;

    void openFindDialog();
    void openReplaceDialog();
    // Destroys whichever dialog exists (the last document window closed).
    void destroyDialogs();
    // A button of the dialog, or its closing.
    void handle(FindAction action);
    // While a dialog is open: the occurrences in the highlight target shown
    // anew, and their count, when the text, the search or the selection
    // changed since the last look. Cheap when nothing did.
    void refreshMatches();
    // F3 and Shift+F3: the last search again, down or up from the selection,
    // with its options, whether a dialog is open or not. With no search yet,
    // opens the find dialog.
    void findAgain(bool down);

    FindDialog* dialog() const { return current; }
    const FindRecord& record() const { return shared; }

  private:
    void open(bool replace);
    // In the dialog and the status bar: a search that started again from the
    // other end says so; one that found nothing at all says the search is over.
    // flags: the search's own, whose direction says where it started again.
    void reportSearch(FindOutcome outcome, unsigned flags);
    void reportReplacements(std::size_t count);

    // Takes the highlights away from the pane that has them.
    void clearMatches();

    FindReplaceHost& host;
    FindRecord shared;
    // What the highlights and the count were made from.
    QPointer<QObject> highlightedWidget;
    CRichEdit* highlighted = nullptr;
    struct Looked {
        CRichEdit* target = nullptr;
        std::uint64_t highlightEdits = 0;
        std::uint64_t targetEdits = 0;
        std::pair<Pos, Pos> selection;
        std::u16string findWhat;
        unsigned flags = 0;
        bool operator==(const Looked&) const = default;
    };
    std::optional<Looked> looked;
    QPointer<FindDialog> current;
};

} // namespace ombrexa
