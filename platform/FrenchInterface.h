#pragma once

#include <QTranslator>

class QCoreApplication;

namespace ombrexa {

// The words Qt's own French translation leaves in English (the file dialog's
// "Folder" in its type column, ...): asked after that translation, it answers
// only what the latter does not.
class FrenchGaps : public QTranslator {
  public:
    using QTranslator::QTranslator;
    QString translate(const char* context, const char* sourceText,
                      const char* disambiguation = nullptr, int n = -1) const override;
    bool isEmpty() const override { return false; }
};

// The interface speaks French whatever the system's language: Qt's dialogs
// and buttons in French words, their dates, numbers and units in French
// formats ("17 déc.", "10,00 mm"). Call before the first window is made.
void installFrenchInterface(QCoreApplication& app);

} // namespace ombrexa
