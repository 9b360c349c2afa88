/*
 * Implements the Dialogs interface without any window. Each message becomes one appended line in
 * the journal file. Each question takes the next entry of a scripted answer queue and maps its
 * text to a result. nextAnswer is the only consumer of that queue, so yes/no questions and
 * recovery lists share one sequence, in call order.
 */
#include "app/JournalDialogs.h"

#include "platform/QtText.h"

#include <QEventLoop>
#include <QFile>
#include <QTimer>

namespace ombrexa {

std::unique_ptr<JournalDialogs> JournalDialogs::fromEnvironment() {
    const QString journal = qEnvironmentVariable("OMBREXA_TEST_JOURNAL");
    if (journal.isEmpty()) return nullptr;
    return std::make_unique<JournalDialogs>(
        journal, qEnvironmentVariable("OMBREXA_TEST_ANSWERS").split(u',', Qt::SkipEmptyParts));
}

JournalDialogs::JournalDialogs(QString journalPath, QStringList answers)
    : journal(std::move(journalPath)), answers(std::move(answers)) {}

void JournalDialogs::note(const QString& line) {
    // The file is opened per line, so every note reaches the file at once. If it cannot be opened,
    // the line is dropped silently.
    QFile file(journal);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return;
    QString flat = line;
    // This keeps one journal line per note: "a\nb" is written as "a | b".
    flat.replace(u'\n', QStringLiteral(" | "));
    file.write((flat + u'\n').toUtf8());
}

QString JournalDialogs::nextAnswer() {
    while (!answers.isEmpty()) {
        const QString answer = answers.takeFirst().trimmed();
        // For "attendre:250", mid(9) skips the nine-character prefix and yields 250. A nested
        // event loop then runs for 250 ms before the next entry is taken. A non-number gives 0,
        // which quits on the next pass.
        if (!answer.startsWith(QStringLiteral("attendre:"))) return answer;
        QEventLoop loop;
        QTimer::singleShot(answer.mid(9).toInt(), &loop, &QEventLoop::quit);
        loop.exec();
    }
    return {};
}

void JournalDialogs::warnBox(const std::u16string& text) {
    note(QStringLiteral("avertissement: ") + qs(text));
}

void JournalDialogs::infoBox(const std::u16string& text) {
    note(QStringLiteral("information: ") + qs(text));
}

bool JournalDialogs::askYesNo(const std::u16string& text) {
    note(QStringLiteral("question posée: ") + qs(text));
    const QString answer = nextAnswer();
    note(QStringLiteral("question: ") + qs(text) + QStringLiteral(" -> ") + answer);
    return answer == QStringLiteral("oui");
}

Answer JournalDialogs::askYesNoCancel(const std::u16string& text) {
    note(QStringLiteral("question posée: ") + qs(text));
    const QString answer = nextAnswer();
    note(QStringLiteral("question: ") + qs(text) + QStringLiteral(" -> ") + answer);
    if (answer == QStringLiteral("oui")) return Answer::Yes;
    if (answer == QStringLiteral("non")) return Answer::No;
    // Anything else, "annuler" or an unknown word alike, counts as Cancel.
    return Answer::Cancel;
}

RecoveryChoice JournalDialogs::chooseRecoveries(const std::vector<RecoveryOffer>& offers) {
    for (const RecoveryOffer& offer : offers)
        note(QStringLiteral("copie proposée: ") + qs(offer.name) + QStringLiteral(" | ") +
             qs(offer.date) + QStringLiteral(" | ") + qs(offer.firstLines));
    const QString answer = nextAnswer();
    note(QStringLiteral("récupération: ") + QString::number(offers.size()) +
         QStringLiteral(" copie(s) -> ") + answer);
    RecoveryChoice choice;
    // Every row starts unticked. "ignorer", an empty answer and any malformed answer therefore
    // return the action RecoveryChoice starts with, with nothing chosen.
    choice.chosen.assign(offers.size(), false);
    // "tout", "ignorer", or "récupérer:1+3" / "supprimer:2" with the rows ticked,
    // counted from 1.
    if (answer == QStringLiteral("tout")) {
        choice.action = RecoveryChoice::Action::Recover;
        choice.chosen.assign(offers.size(), true);
        return choice;
    }
    const qsizetype colon = answer.indexOf(u':');
    const QString verb = answer.left(colon);
    // left(-1) would return the whole answer, so a missing colon has to be tested separately.
    if (colon < 0 ||
        (verb != QStringLiteral("récupérer") && verb != QStringLiteral("supprimer")))
        return choice;
    choice.action = verb == QStringLiteral("récupérer") ? RecoveryChoice::Action::Recover
                                                        : RecoveryChoice::Action::Discard;
    for (const QString& row : answer.mid(colon + 1).split(u'+', Qt::SkipEmptyParts)) {
        const int n = row.toInt();
        // With two offers, "récupérer:1+3" ticks index 0 only. The 3 is out of range, and 0,
        // negatives or non-numbers (toInt gives 0) are ignored.
        if (n >= 1 && std::size_t(n) <= offers.size()) choice.chosen[std::size_t(n - 1)] = true;
    }
    return choice;
}

void JournalDialogs::aboutBox(const std::u16string& text) {
    note(QStringLiteral("à propos: ") + qs(text));
}

// Every chooser returns an empty path, whatever it is given.
std::string JournalDialogs::chooseOpenFile(const FileDialogSpec&) {
    return {};
}

std::string JournalDialogs::chooseSaveFile(const FileDialogSpec&) {
    return {};
}

std::string JournalDialogs::chooseFolder(const std::u16string&) {
    return {};
}

} // namespace ombrexa
