#pragma once

#include "base/CommandHistory.h"

#include <QWidget>

#include <functional>
#include <string>

class QLabel;
class QLineEdit;

namespace ombrexa {

// "Commande directe": a one-line field under the output pane whose lines go
// to the document's toplevel without touching the document. Entrée sends the
// line and keeps it in the history that every window shares; the up and down
// arrows walk through that history.
// (Named apart from the program's own command line, app/core/CommandLine.h.)
class DirectCommand : public QWidget {
  public:
    DirectCommand(CommandHistory& history, QWidget* parent);

    // Entrée on a line that is not blank: the line as typed. The history has
    // taken it already.
    std::function<void(const std::u16string& line)> submitted;
    // The history took a line: time to keep it.
    std::function<void()> historyChanged;

    QLineEdit* field() const { return edit; }
    bool hasFocus() const;
    void focusField();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void submit();
    void show(const std::u16string& text);

    CommandHistory& history;
    HistoryWalk walk;
    QLabel* label;
    QLineEdit* edit;
};

} // namespace ombrexa
