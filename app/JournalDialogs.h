#pragma once

#include "base/Dialogs.h"

#include <QString>
#include <QStringList>

#include <memory>

class QMainWindow;

namespace ombrexa {

// A stand-in for the message boxes, for driving the real executable from the
// end-to-end tests: each box's text goes to a journal file instead of the
// screen, and the questions take their answers from a list (a question is
// noted as soon as it is asked, "question posée: ...", and again with its
// answer). It is used only when the environment names the journal
// (OMBREXA_TEST_JOURNAL); the answers come from OMBREXA_TEST_ANSWERS, comma-separated: "oui",
// "non", "annuler", for the recovery list "tout", "ignorer", "récupérer:1+3" or
// "supprimer:2" (the rows ticked, from 1), or "attendre:MS" that keeps the question open MS milliseconds (the event loop
// running, as under a real modal box) before taking the next answer. Without
// an answer left, questions get No or Cancel.
class JournalDialogs : public Dialogs {
  public:
    // Null unless the environment asks for the journal.
    static std::unique_ptr<JournalDialogs> fromEnvironment();

    JournalDialogs(QString journalPath, QStringList answers);

    // A line of the program's own for the journal ("fenêtre: un.ml").
    void note(const QString& line);

    void warnBox(const std::u16string& text) override;
    void infoBox(const std::u16string& text) override;
    bool askYesNo(const std::u16string& text) override;
    Answer askYesNoCancel(const std::u16string& text) override;
    void aboutBox(const std::u16string& text) override;
    RecoveryChoice chooseRecoveries(const std::vector<RecoveryOffer>& offers) override;
    std::string chooseOpenFile(const FileDialogSpec& spec) override;
    std::string chooseSaveFile(const FileDialogSpec& spec) override;
    std::string chooseFolder(const std::u16string& title) override;

  private:
    QString nextAnswer();

    QString journal;
    QStringList answers;
};

} // namespace ombrexa
