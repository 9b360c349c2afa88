#pragma once

#include <QTranslator>

class QCoreApplication;
class QFileDialog;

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

// Qt's file dialog writes sizes and dates in the system's formats, which the
// interface's locale does not reach ("98 bytes", "5 Mar 2026"): this has the
// dialog show them in the interface's ("98 octets", "05/03/2026 14:30").
void showFrenchFileDetails(QFileDialog& dialog);

} // namespace ombrexa
