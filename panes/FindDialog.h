#pragma once

#include <QDialog>

#include <functional>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace ombrexa {

// What both find dialogs share and keep while the user switches from one to
// the other: the option bits (FindFlag) and the two texts.
struct FindRecord {
    static constexpr int maxTextLength = 1023;
    unsigned flags = 0;
    std::u16string findWhat;
    std::u16string replaceWith;
};

// SearchChanged: the text or an option of the search changed.
enum class FindAction { FindNext, Replace, ReplaceAll, Closing, SearchChanged };

// The modeless "Rechercher" and "Rechercher/remplacer" dialogs. Every change of
// a field, a check box or the direction goes straight into the record; the
// buttons are reported to the handler. Enter in a field presses "Suivant";
// Escape and "Annuler" report Closing, after which the owner destroys the dialog.
class FindDialog : public QDialog {
    Q_OBJECT
  public:
    FindDialog(FindRecord& record, bool replace, QWidget* owner,
               std::function<void(FindAction)> handler);

    bool isReplaceDialog() const { return replacing; }

    QLineEdit* findField() const { return findEdit; }
    QLineEdit* replaceField() const { return replaceEdit; }
    QCheckBox* wholeWordBox() const { return wholeWord; }
    QCheckBox* matchCaseBox() const { return matchCase; }
    QRadioButton* upButton() const { return up; }
    QRadioButton* downButton() const { return down; }
    QPushButton* nextButton() const { return next; }
    QPushButton* replaceButton() const { return replaceOne; }
    QPushButton* replaceAllButton() const { return replaceEvery; }
    // The line under the fields that tells how the last action went.
    QLabel* outcomeLabel() const { return outcome; }
    void showOutcome(const std::u16string& text);
    // The line that counts the occurrences: "3 sur 12".
    QLabel* countLabel() const { return count; }
    void showCount(const std::u16string& text);

  protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void setFlag(unsigned bit, bool on);
    void updateButtons();
    void setTabOrderAsShown();
    void report(FindAction action);

    FindRecord& record;
    bool replacing;
    std::function<void(FindAction)> handler;
    bool closing = false;
    QLineEdit* findEdit = nullptr;
    QLineEdit* replaceEdit = nullptr;
    QCheckBox* wholeWord = nullptr;
    QCheckBox* matchCase = nullptr;
    QRadioButton* up = nullptr;
    QRadioButton* down = nullptr;
    QPushButton* next = nullptr;
    QPushButton* replaceOne = nullptr;
    QPushButton* replaceEvery = nullptr;
    QPushButton* cancel = nullptr;
    QLabel* outcome = nullptr;
    QLabel* count = nullptr;
};

} // namespace ombrexa
