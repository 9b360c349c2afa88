#pragma once

#include <QDialog>

class QCheckBox;
class QSpinBox;
class QVBoxLayout;

namespace ombrexa {

// "Taille d'une tabulation": the number of spaces a tab stands for, 1 to 8.
// The number may be typed as well as stepped; the arrows stop at either end
// rather than run round from 8 to 1.
class TabSizeDialog : public QDialog {
    Q_OBJECT
  public:
    TabSizeDialog(int current, QWidget* owner);

    int value() const;
    QSpinBox* spinBox() const { return spin; }
    // A choice that goes with the tab size, shown under the number.
    QCheckBox* addCheckBox(const QString& text);

  private:
    QSpinBox* spin = nullptr;
    QVBoxLayout* layout = nullptr;
};

} // namespace ombrexa
