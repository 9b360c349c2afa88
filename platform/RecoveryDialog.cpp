/*
 * Builds the recovery dialog: one checkable row per RecoveryOffer, in offer order and ticked at
 * first, above four buttons. The three buttons that accept go through finish. It reads the ticks,
 * turns them all on for "Tout récupérer" and asks again before a discard. It then stores the
 * action and marks in chosen and accepts. "Ignorer" rejects and leaves chosen at its initial
 * value.
 */
#include "platform/RecoveryDialog.h"

#include "platform/QtText.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace ombrexa {

RecoveryDialog::RecoveryDialog(const std::vector<RecoveryOffer>& offers, QWidget* owner)
    : QDialog(owner), list(new QTreeWidget(this)) {
    setWindowTitle(QStringLiteral("Récupération - Ombrexa"));
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(
        QStringLiteral("Ombrexa s'est arrêté sans enregistrer ces textes. Cochez ceux à "
                       "récupérer : chacun s'ouvre dans sa fenêtre, modifié.\n"
                       "Les copies ignorées sont proposées de nouveau au prochain lancement."),
        this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    list->setColumnCount(3);
    list->setHeaderLabels({QStringLiteral("Nom"), QStringLiteral("Date"),
                           QStringLiteral("Début du texte")});
    list->setRootIsDecorated(false);
    list->setWordWrap(true);
    // Rows are appended in offer order, which ticked relies on so that mark i belongs to offer i.
    for (const RecoveryOffer& offer : offers) {
        auto* item = new QTreeWidgetItem(list);
        item->setText(0, qs(offer.name));
        item->setText(1, qs(offer.date));
        item->setText(2, qs(offer.firstLines));
        item->setToolTip(0, qs(offer.name));
        // Every copy starts ticked, so pressing "Récupérer la sélection" at once recovers all of
        // them.
        item->setCheckState(0, Qt::Checked);
    }
    // Name and date columns fit their contents; the text column takes the rest of the width and
    // wraps.
    list->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    list->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    list->header()->setStretchLastSection(true);
    layout->addWidget(list);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* some =
        buttons->addButton(QStringLiteral("&Récupérer la sélection"), QDialogButtonBox::AcceptRole);
    QPushButton* all =
        buttons->addButton(QStringLiteral("&Tout récupérer"), QDialogButtonBox::AcceptRole);
    QPushButton* discard = buttons->addButton(QStringLiteral("&Supprimer la sélection"),
                                              QDialogButtonBox::DestructiveRole);
    QPushButton* ignore =
        buttons->addButton(QStringLiteral("&Ignorer"), QDialogButtonBox::RejectRole);
    // "Tout récupérer" is the default button, so Enter recovers every copy.
    all->setDefault(true);
    connect(some, &QPushButton::clicked, this,
            [this] { finish(RecoveryChoice::Action::Recover, false); });
    connect(all, &QPushButton::clicked, this,
            [this] { finish(RecoveryChoice::Action::Recover, true); });
    connect(discard, &QPushButton::clicked, this,
            [this] { finish(RecoveryChoice::Action::Discard, false); });
    // Rejecting skips finish, so chosen keeps the value it had when the dialog was built.
    connect(ignore, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(720, 360);
}

std::vector<bool> RecoveryDialog::ticked() const {
    std::vector<bool> marks;
    for (int row = 0; row < list->topLevelItemCount(); ++row)
        marks.push_back(list->topLevelItem(row)->checkState(0) == Qt::Checked);
    return marks;
}

void RecoveryDialog::finish(RecoveryChoice::Action action, bool all) {
    std::vector<bool> marks = ticked();
    // "Tout récupérer" ignores the ticks and sets every mark to true.
    if (all) std::fill(marks.begin(), marks.end(), true);
    if (action == RecoveryChoice::Action::Discard) {
        const auto count = std::count(marks.begin(), marks.end(), true);
        // A discard with nothing ticked returns without closing, so the user can tick copies and
        // press again.
        if (count == 0) return;
        // The one answer that loses text: asked again, plainly.
        if (QMessageBox::warning(this, QStringLiteral("Message de Ombrexa"),
                                 QStringLiteral("Supprimer définitivement %1 copie(s) ? Leur "
                                                "texte sera perdu.")
                                     .arg(count),
                                 QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) != QMessageBox::Yes)
            return;
    }
    // Reached only by a recovery or by a confirmed discard; the choice is stored before accept so
    // that choice(), read after exec returns, sees it.
    chosen.action = action;
    chosen.chosen = std::move(marks);
    accept();
}

} // namespace ombrexa
