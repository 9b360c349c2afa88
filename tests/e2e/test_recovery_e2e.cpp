// Recovery through the real executable: the program is killed with text typed
// and not saved, started again, and the copies it left are answered in the
// recovery dialog.

#include "RealProgram.h"

#include "document/core/RecoveryCopy.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <string_view>
#include <vector>

using namespace ombrexa;

namespace {

// The texts of the copies in the recovery folder, sorted.
std::vector<std::u16string> copyTexts(const RealProgramHome& home) {
    std::vector<std::u16string> texts;
    const QString folder = home.recovery();
    for (const QString& name : QDir(folder).entryList({QStringLiteral("*.recup")}, QDir::Files)) {
        QFile file(folder + name);
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QByteArray bytes = file.readAll();
        if (auto copy = decodeRecoveryCopy(std::string_view(bytes.constData(), bytes.size())))
            texts.push_back(copy->text);
    }
    std::sort(texts.begin(), texts.end());
    return texts;
}

bool anyHolds(const std::vector<std::u16string>& texts, std::u16string_view piece) {
    return std::any_of(texts.begin(), texts.end(),
                       [piece](const auto& text) { return text.find(piece) != text.npos; });
}

int journalCount(const RealProgramHome& home, const QString& piece) {
    const QStringList lines = home.journal();
    return int(std::count_if(lines.begin(), lines.end(),
                             [&piece](const QString& line) { return line.contains(piece); }));
}

std::string journalText(const RealProgramHome& home) {
    return home.journal().join(u'\n').toStdString();
}

// Starts the program on file, types keys into its window, waits until the
// copy holding them is on disk and kills the program with SIGKILL.
void typeAndKill(const RealProgramHome& home, const QString& file, const QString& keys,
                 const QString& answers = QString()) {
    auto program = home.program({file}, answers);
    QProcessEnvironment env = program->processEnvironment();
    env.insert(QStringLiteral("OMBREXA_TEST_KEYS"), keys);
    program->setProcessEnvironment(env);
    program->start();
    ASSERT_TRUE(program->waitForStarted(10000));
    const int typedBefore = journalCount(home, QStringLiteral("touches: tapées"));
    for (int step = 0; step < 500 && journalCount(home, QStringLiteral("touches: tapées")) ==
                                         typedBefore;
         ++step)
        QTest::qWait(20);
    bool copied = false;
    for (int step = 0; step < 750 && !copied; ++step) {
        QTest::qWait(20);
        copied = anyHolds(copyTexts(home), keys.toStdU16String());
    }
    ::kill(pid_t(program->processId()), SIGKILL);
    program->waitForFinished(10000);
    ASSERT_TRUE(copied) << journalText(home);
}

// A copy file written by the test, as another run (or another user) would.
void plantCopy(const QString& path, const RecoveryCopy& copy) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const std::string bytes = encodeRecoveryCopy(copy);
    file.write(bytes.data(), qint64(bytes.size()));
    file.close();
    ::chmod(QFile::encodeName(path).constData(), 0600);
}

} // namespace

// Two runs killed with the same file open leave two copies of it. Recovered
// together, each text opens in a window of its own, the second named
// "a.ml (2)", both modified; killed again, the program leaves both copies.
TEST(RealProgram, TwoCopiesOfOneFileComeBackInTwoWindows) {
    RealProgramHome home(false);
    const QString source = home.writeSource(QStringLiteral("a.ml"), "let a = 1;;\n");
    typeAndKill(home, source, QStringLiteral("let first = 1;;"));
    // The second run leaves the first copy for later and types its own.
    typeAndKill(home, source, QStringLiteral("let second = 2;;"), QStringLiteral("ignorer"));
    ASSERT_EQ(copyTexts(home).size(), 2u) << journalText(home);

    auto third = home.program({}, QStringLiteral("tout"));
    third->start();
    ASSERT_TRUE(third->waitForStarted(10000));
    EXPECT_TRUE(home.waitForJournal(QStringLiteral("récupération: 2 copie(s) -> tout")))
        << journalText(home);
    EXPECT_TRUE(home.waitForJournal(QStringLiteral("fenêtre: a.ml (2)*"))) << journalText(home);
    EXPECT_TRUE(home.waitForJournal(QStringLiteral("fenêtre: a.ml*"))) << journalText(home);
    QTest::qWait(300);
    ::kill(pid_t(third->processId()), SIGKILL);
    third->waitForFinished(10000);
    const std::vector<std::u16string> texts = copyTexts(home);
    ASSERT_EQ(texts.size(), 2u) << "no copy is deleted before its text is saved";
    EXPECT_TRUE(anyHolds(texts, u"let first = 1;;"));
    EXPECT_TRUE(anyHolds(texts, u"let second = 2;;"));
}

// Without the single-instance lock (no private runtime folder, and none to be
// made in the settings folder), the copies are still offered; two such
// starts at once offer each copy once.
TEST(RealProgram, CopiesAreOfferedWithoutTheSingleInstanceAndOnlyOnce) {
    RealProgramHome home(false);
    home.runtimeDir.clear();
    QDir().mkpath(home.settings());
    QFile blocker(home.settings() + QStringLiteral("run")); // a file where the folder would go
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString source = home.writeSource(QStringLiteral("c.ml"), "let c = 1;;\n");
    typeAndKill(home, source, QStringLiteral("let kept = 3;;"));
    ASSERT_TRUE(home.journalHas(QStringLiteral("sans instance unique"))) << journalText(home);

    // Both keep their dialog open a moment, then leave the copy for later.
    auto one = home.program({}, QStringLiteral("attendre:1500,ignorer"));
    auto two = home.program({}, QStringLiteral("attendre:1500,ignorer"));
    one->start();
    two->start();
    ASSERT_TRUE(one->waitForStarted(10000));
    ASSERT_TRUE(two->waitForStarted(10000));
    EXPECT_TRUE(home.waitForJournal(QStringLiteral("récupération: 1 copie(s) -> ignorer")))
        << journalText(home);
    QTest::qWait(3000); // time enough for the other to offer, were it to
    EXPECT_EQ(journalCount(home, QStringLiteral("copie proposée: ") + source), 1)
        << journalText(home);
    RealProgramHome::kill(*one);
    RealProgramHome::kill(*two);

    // Kept, it comes back at the next start, still without the lock.
    auto next = home.program({}, QStringLiteral("tout"));
    next->start();
    ASSERT_TRUE(next->waitForStarted(10000));
    EXPECT_TRUE(home.waitForJournal(QStringLiteral("récupération: 1 copie(s) -> tout")))
        << journalText(home);
    EXPECT_TRUE(home.waitForJournal(QStringLiteral("fenêtre: c.ml*"))) << journalText(home);
    EXPECT_GE(journalCount(home, QStringLiteral("sans instance unique")), 4);
    RealProgramHome::kill(*next);
}

// Only the user's own plain files are copies: a link planted in the recovery
// folder and, when the tests can make one, a copy of another user's are never
// offered, and "Tout récupérer" opens the user's own text alone.
TEST(RealProgram, PlantedLinksAndOtherUsersCopiesAreNeverOffered) {
    RealProgramHome home(true); // the program runs as "nobody" when the tests run as root
    const QString source = home.writeSource(QStringLiteral("d.ml"), "let d = 1;;\n");
    typeAndKill(home, source, QStringLiteral("let mine = 4;;"));

    const QString target = home.path(QStringLiteral("out/planted"));
    plantCopy(target, {source.toStdString(), u"d.ml", TextEncoding::Unix, u"planted link"});
    home.giveAway(target);
    ASSERT_TRUE(QFile::link(target, home.recovery() + QStringLiteral("999999998-0.recup")));
    if (home.dropsPrivileges)
        plantCopy(home.recovery() + QStringLiteral("999999999-0.recup"),
                  {"", u"Sans titre 9", TextEncoding::Unix, u"planted by another user"});

    auto second = home.program({}, QStringLiteral("tout"));
    second->start();
    ASSERT_TRUE(second->waitForStarted(10000));
    EXPECT_TRUE(home.waitForJournal(QStringLiteral("récupération: 1 copie(s) -> tout")))
        << journalText(home);
    EXPECT_TRUE(home.waitForJournal(QStringLiteral("fenêtre: d.ml*"))) << journalText(home);
    EXPECT_EQ(journalCount(home, QStringLiteral("copie proposée: ")), 1) << journalText(home);
    EXPECT_FALSE(home.journalHas(QStringLiteral("planted"))) << journalText(home);
    EXPECT_FALSE(home.journalHas(QStringLiteral("Sans titre 9"))) << journalText(home);
    RealProgramHome::kill(*second);
}
