/*
 * Builds the tab-size dialog: a spin box held to 1..8 beside its label, in a row above the OK and
 * Cancel buttons in one vertical layout. addCheckBox grows that layout by inserting just before
 * the button box, so boxes added later land below earlier ones. value reads the spin box only
 * after committing any number still being typed.
 */
#include "app/TabSizeDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace ombrexa {

TabSizeDialog::TabSizeDialog(int current, QWidget* owner) : QDialog(owner) {
    setWindowTitle(QStringLiteral("Taille d'une tabulation"));
    spin = new QSpinBox(this);
    spin->setRange(1, 8);
    // A current value outside the range is shown clamped, e.g. 12 shows as 8 and 0 as 1.
    spin->setValue(std::clamp(current, 1, 8));
    spin->setAccessibleName(QStringLiteral("Nombre d'espaces"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annuler"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* label = new QLabel(QStringLiteral("&Nombre d'espaces\u00A0:"), this);
    label->setBuddy(spin);
    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(spin);
    layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);
    // With focus and the number selected, a digit typed at once replaces the shown value.
    spin->setFocus();
    spin->selectAll();
}

QCheckBox* TabSizeDialog::addCheckBox(const QString& text) {
    auto* box = new QCheckBox(text, this);
    // Above the buttons, which stay last.
    layout->insertWidget(layout->count() - 1, box);
    return box;
}

int TabSizeDialog::value() const {
    // A number being typed counts once the dialog is accepted, as shown.
    spin->interpretText();
    return spin->value();
}

} // namespace ombrexa
