#pragma once

#include "base/PaneTypes.h"
#include "caml/Completion.h"

#include <QListWidget>

#include <memory>
#include <string>
#include <vector>

namespace ombrexa {

class CInput;

// The completion list of an input pane: a window that never takes the focus,
// under the caret, offering the candidates whose name starts with the word
// before the caret. Keys go on reaching the pane as ever, so typing goes on as
// typing; the list filters itself after each one. While it shows, ↑, ↓ and the
// page keys move in it, Entrée or Tab puts the chosen name in place of the word
// (one undoable step), Échap closes it, as does a word that nothing matches
// any more, the caret leaving the word, or the pane losing the focus.
class CompletionPopup : public QListWidget {
  public:
    explicit CompletionPopup(CInput& pane);
    ~CompletionPopup() override;

    // False, and nothing shown, when nothing matches the word before the caret.
    bool open(std::shared_ptr<const CompletionCandidates> candidates);
    // Filters again for the word before the caret; closes when nothing matches.
    void refilter();
    // Puts the current entry in place of the word and closes.
    void accept();
    // The names shown, in order, for checks.
    std::vector<std::u16string> shownNames() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // The word before the caret, read from the caret's line.
    CompletionPrefix prefixAtCaret(Pos& lineBegin);

    CInput& pane;
    std::shared_ptr<const CompletionCandidates> candidates;
    std::vector<CompletionEntry> shown;
    // Ctrl+Espace before any word offers everything; typing on needs a word.
    bool opening = false;
};

} // namespace ombrexa
