/*
 * Builds the modeless find or find/replace dialog over a FindRecord that the caller owns. Each
 * change to the find field, replace field, check boxes or direction is written straight into that
 * record. Changes that can alter the occurrences are reported as SearchChanged, and the buttons
 * report FindNext, Replace or ReplaceAll to the handler. Escape, Annuler and the window's close
 * box all go through reject, which hides the dialog and reports Closing once. The replace field
 * and its two buttons exist only when replace is true, and stay null otherwise.
 */
#include "panes/FindDialog.h"

#include "panes/TextSearch.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace ombrexa {

FindDialog::FindDialog(FindRecord& record, bool replace, QWidget* owner,
                       std::function<void(FindAction)> handler)
    : QDialog(owner), record(record), replacing(replace), handler(std::move(handler)) {
    // Modeless, so the user can keep editing the text while the dialog stays open.
    setModal(false);
    setWindowTitle(replace ? QStringLiteral("Rechercher/remplacer") : QStringLiteral("Rechercher"));

    findEdit = new QLineEdit(this);
    // Same limit that FindReplace applies when it seeds the find text from the selection.
    findEdit->setMaxLength(FindRecord::maxTextLength);
    findEdit->setText(QString::fromStdU16String(record.findWhat));
    findEdit->setMinimumWidth(220);
    auto* findLabel = new QLabel(QStringLiteral("Rechercher\u00A0:"), this);
    findLabel->setBuddy(findEdit);
    // A screen reader names each field and the line of the outcome.
    findEdit->setAccessibleName(QStringLiteral("Rechercher"));

    wholeWord = new QCheckBox(QStringLiteral("Mot entier"), this);
    wholeWord->setChecked(record.flags & FindWholeWord);
    matchCase = new QCheckBox(QStringLiteral("Respecter la casse"), this);
    matchCase->setChecked(record.flags & FindMatchCase);

    auto* direction = new QGroupBox(QStringLiteral("Direction"), this);
    up = new QRadioButton(QStringLiteral("Haut"), direction);
    down = new QRadioButton(QStringLiteral("Bas"), direction);
    (record.flags & FindDown ? down : up)->setChecked(true);
    auto* directionRow = new QHBoxLayout(direction);
    directionRow->addWidget(up);
    directionRow->addWidget(down);

    next = new QPushButton(QStringLiteral("Suivant"), this);
    next->setDefault(true);
    cancel = new QPushButton(QStringLiteral("Annuler"), this);
    // Buttons other than Suivant never become the default on focus, so Enter in a field keeps
    // pressing Suivant.
    cancel->setAutoDefault(false);

    auto* fields = new QGridLayout;
    fields->addWidget(findLabel, 0, 0);
    fields->addWidget(findEdit, 0, 1);
    // replaceEdit stays null in the find dialog; the connect below and the tab order both check
    // for that.
    if (replace) {
        replaceEdit = new QLineEdit(this);
        replaceEdit->setMaxLength(FindRecord::maxTextLength);
        replaceEdit->setText(QString::fromStdU16String(record.replaceWith));
        auto* replaceLabel = new QLabel(QStringLiteral("Remplacer par\u00A0:"), this);
        replaceLabel->setBuddy(replaceEdit);
        replaceEdit->setAccessibleName(QStringLiteral("Remplacer par"));
        fields->addWidget(replaceLabel, 1, 0);
        fields->addWidget(replaceEdit, 1, 1);
    }

    auto* options = new QVBoxLayout;
    options->addWidget(wholeWord);
    options->addWidget(matchCase);
    options->addStretch();
    auto* lower = new QHBoxLayout;
    lower->addLayout(options);
    lower->addWidget(direction);

    outcome = new QLabel(this);
    outcome->setAccessibleName(QStringLiteral("Résultat"));
    count = new QLabel(this);
    count->setAccessibleName(QStringLiteral("Occurrences"));

    auto* left = new QVBoxLayout;
    left->addLayout(fields);
    left->addLayout(lower);
    left->addWidget(count);
    left->addWidget(outcome);
    left->addStretch();

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(next);
    if (replace) {
        replaceOne = new QPushButton(QStringLiteral("Remplacer"), this);
        replaceOne->setAutoDefault(false);
        replaceEvery = new QPushButton(QStringLiteral("Remplacer tout"), this);
        replaceEvery->setAutoDefault(false);
        buttons->addWidget(replaceOne);
        buttons->addWidget(replaceEvery);
    }
    buttons->addWidget(cancel);
    buttons->addStretch();

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(buttons);

    // this->record names the member; inside the lambda the bare name would be the constructor's
    // parameter, which is not captured.
    connect(findEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
        this->record.findWhat = text.toStdU16String();
        updateButtons();
        // The record is updated before the report, so the handler reads the new text.
        report(FindAction::SearchChanged);
    });
    if (replaceEdit)
        connect(replaceEdit, &QLineEdit::textChanged, this,
                [this](const QString& text) { this->record.replaceWith = text.toStdU16String(); });
    connect(wholeWord, &QCheckBox::toggled, this, [this](bool on) { setFlag(FindWholeWord, on); });
    connect(matchCase, &QCheckBox::toggled, this, [this](bool on) { setFlag(FindMatchCase, on); });
    // Only Bas is connected: the two radios share a parent and are exclusive, so checking Haut
    // unchecks Bas, and its toggled(false) clears FindDown.
    connect(down, &QRadioButton::toggled, this, [this](bool on) { setFlag(FindDown, on); });
    connect(next, &QPushButton::clicked, this, [this] { report(FindAction::FindNext); });
    // Annuler takes the same path as Escape.
    connect(cancel, &QPushButton::clicked, this, &FindDialog::reject);
    if (replace) {
        connect(replaceOne, &QPushButton::clicked, this, [this] { report(FindAction::Replace); });
        connect(replaceEvery, &QPushButton::clicked, this,
                [this] { report(FindAction::ReplaceAll); });
    }
    setTabOrderAsShown();
    updateButtons();
    // The seeded text is selected, so typing replaces it.
    findEdit->selectAll();
    findEdit->setFocus();
}

// The widgets were made in another order than they stand: Tab must go from
// one field to the next as the eye does, "Rechercher" to "Remplacer par".
void FindDialog::setTabOrderAsShown() {
    // Null entries, which are the replace widgets in the find dialog, are skipped, and the chain
    // goes on from the last present widget: findEdit then wholeWord.
    QWidget* const shown[] = {findEdit, replaceEdit, wholeWord,  matchCase,    up,
                              down,     next,        replaceOne, replaceEvery, cancel};
    QWidget* previous = nullptr;
    for (QWidget* widget : shown) {
        if (!widget) continue;
        if (previous) setTabOrder(previous, widget);
        previous = widget;
    }
}

void FindDialog::showOutcome(const std::u16string& text) {
    outcome->setText(QString::fromStdU16String(text));
}

void FindDialog::showCount(const std::u16string& text) {
    count->setText(QString::fromStdU16String(text));
}

void FindDialog::setFlag(unsigned bit, bool on) {
    // Setting ORs the bit in and clearing masks it out; the other bits are untouched.
    record.flags = on ? record.flags | bit : record.flags & ~bit;
    // The direction changes no occurrence.
    if (bit != FindDown) report(FindAction::SearchChanged);
}

void FindDialog::updateButtons() {
    // Nothing to search for: nothing to press but Annuler.
    const bool any = !findEdit->text().isEmpty();
    next->setEnabled(any);
    if (replaceOne) replaceOne->setEnabled(any);
    if (replaceEvery) replaceEvery->setEnabled(any);
}

void FindDialog::report(FindAction action) {
    // An empty std::function throws when called, so it is checked first.
    if (handler) handler(action);
}

void FindDialog::reject() {
    // Both Escape and the close box can lead here. The flag makes Closing reported at most once,
    // and it is never reset because the owner destroys the dialog afterwards.
    if (closing) return;
    closing = true;
    // Hidden before the report, so the handler already sees the dialog as not visible.
    hide();
    report(FindAction::Closing);
}

void FindDialog::closeEvent(QCloseEvent* event) {
    // Qt is kept from closing the window itself; reject does the hiding and the reporting on the
    // one path.
    event->ignore();
    reject();
}

} // namespace ombrexa
