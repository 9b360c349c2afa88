// The real executable's start: the single instance, the hand-off of files to
// the running instance, the settings folder, recovery after a crash.

#include "RealProgram.h"

#include "base/AppSettings.h"
#include "document/core/RecoveryCopy.h"
#include "platform/QtText.h"

#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>

#include <csignal>
#include <cstring>
#include <vector>

using namespace ombrexa;

// A settings folder the user may not have: one that exists but that the user
// may not write (mode 555, owned by root), or one that cannot be made in a
// folder of root's. The program starts anyway, says why once, with the reason
// of the call that failed, and opens the file it was given.
TEST(RealProgram, UnwritableSettingsFolderStillGivesAWindowAndOpensTheFile) {
    struct Case {
        const char* what;
        bool folderExists; // else its parent is root's, 0755, and the folder missing
    };
    for (const Case& c : {Case{"the folder is root's, 555", true},
                          Case{"its parent is root's, 755", false}}) {
        SCOPED_TRACE(c.what);
        RealProgramHome home(true);
        if (::geteuid() == 0 && !home.dropsPrivileges) GTEST_SKIP() << "no user \"nobody\" here";
        const QString parent = home.path(QStringLiteral("home/.local/share"));
        QDir().mkpath(parent);
        ::chmod(QFile::encodeName(parent).constData(), 0755);
        if (c.folderExists) {
            QDir().mkpath(home.settings());
            ::chmod(QFile::encodeName(home.settings()).constData(), 0555);
        }
        const QString source = home.writeSource(QStringLiteral("a.ml"), "let a = 1;;\n");

        auto program = home.program({source});
        program->start();
        ASSERT_TRUE(program->waitForStarted(10000));
        const bool warned = home.waitForJournal(
            QStringLiteral("avertissement: Impossible d'écrire dans le dossier "
                           "des réglages | ") +
            home.settings() + QStringLiteral(" | Permission non accordée"));
        const bool opened = home.waitForJournal(QStringLiteral("fenêtre: a.ml"));
        const bool running = program->state() == QProcess::Running;
        RealProgramHome::kill(*program);
        EXPECT_TRUE(warned) << home.journal().join(u'\n').toStdString();
        EXPECT_TRUE(opened);
        EXPECT_TRUE(running) << "exit code " << program->exitCode();
        int warnings = 0;
        for (const QString& line : home.journal())
            warnings += line.startsWith(QStringLiteral("avertissement:"));
        EXPECT_EQ(warnings, 1);
    }
}

namespace {

constexpr const char* lockName = "Ombrexa-{321020C5-19B7-4d8d-9237-48EA8F4F4E3E}.lock";

// Preferences that start no toplevel for each file opened.
void quietPreferences(const RealProgramHome& home) {
    QDir().mkpath(home.settings());
    AppSettings settings;
    settings.startAtOnce = false;
    writePreferencesFile(utf8(home.settings() + QString::fromStdString(preferencesFileName())),
                         settings);
}

// The socket of a running instance, once it is there ("" after ms).
QString waitForSocket(const QString& folder, int ms = 10000) {
    const QString name = QString::fromLatin1(lockName).chopped(5);
    for (int waited = 0; waited < ms; waited += 25) {
        struct stat info {};
        const QString socket = folder + u'/' + name;
        if (::lstat(QFile::encodeName(socket).constData(), &info) == 0 && S_ISSOCK(info.st_mode))
            return socket;
        QTest::qWait(25);
    }
    return {};
}

bool waitForEnd(QProcess& process, int ms = 15000) {
    for (int waited = 0; waited < ms && process.state() != QProcess::NotRunning; waited += 25)
        QTest::qWait(25);
    return process.state() == QProcess::NotRunning;
}

QString journalText(const RealProgramHome& home) {
    return home.journal().join(u'\n');
}

} // namespace

// A file given while the running instance asks its "init" question is opened
// once the question is answered; the second start ends without waiting for it.
TEST(RealProgram, SecondStartDuringTheInitQuestionIsOpenedAfterIt) {
    RealProgramHome home(false);
    quietPreferences(home);
    auto first = home.program({QStringLiteral("init")}, QStringLiteral("attendre:2500,non"));
    first->start();
    ASSERT_TRUE(home.waitForJournal(QStringLiteral("question posée: Rétablir")));
    auto second = home.program({home.writeSource(QStringLiteral("b.ml"), "let b = 2;;\n")});
    second->start();
    EXPECT_TRUE(waitForEnd(*second, 2000)) << "the question holds no second start";
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(home.waitForJournal(QStringLiteral("fenêtre: b.ml")))
        << journalText(home).toStdString();
    EXPECT_EQ(first->state(), QProcess::Running);
    RealProgramHome::kill(*first);
    RealProgramHome::kill(*second);
}

// Twenty second starts at the same moment: every file is opened by the one
// running instance.
TEST(RealProgram, TwentySecondStartsAtOnceAreAllOpened) {
    RealProgramHome home(false);
    quietPreferences(home);
    auto first = home.program({});
    first->start();
    ASSERT_FALSE(waitForSocket(home.runtimeDir).isEmpty());
    std::vector<std::unique_ptr<QProcess>> seconds;
    for (int i = 0; i < 20; ++i) {
        seconds.push_back(
            home.program({home.writeSource(QStringLiteral("f%1.ml").arg(i), "let f = 0;;\n")}));
        seconds.back()->start();
    }
    for (auto& second : seconds) {
        EXPECT_TRUE(waitForEnd(*second, 30000));
        EXPECT_EQ(second->exitCode(), 0);
    }
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(home.waitForJournal(QStringLiteral("fenêtre: f%1.ml").arg(i), 5000))
            << i << journalText(home).toStdString();
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_EQ(QDir(home.settings()).entryList(QDir::Files | QDir::Hidden | QDir::System),
              QStringList{QString::fromStdString(preferencesFileName())})
        << "no hand-off file is left behind";
    RealProgramHome::kill(*first);
}

// Lock files left by a process of another host (a home shared over the
// network, a renamed host), where the lock once was and where it is now, stop
// nothing: the lock is the kernel's, held by a live process or not at all.
TEST(RealProgram, AStaleLockStopsNothing) {
    RealProgramHome home(false);
    quietPreferences(home);
    const QByteArray stale = "99999\nombrexa\nune-autre-machine\n";
    for (const QString& lock :
         {home.settings() + QStringLiteral("{321020C5-19B7-4d8d-9237-48EA8F4F4E3E}.lock"),
          home.runtimeDir + u'/' + QString::fromLatin1(lockName)}) {
        QFile file(lock);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(stale);
    }
    auto program = home.program({home.writeSource(QStringLiteral("a.ml"), "let a = 1;;\n")});
    program->start();
    EXPECT_TRUE(home.waitForJournal(QStringLiteral("fenêtre: a.ml")));
    EXPECT_EQ(program->state(), QProcess::Running);
    RealProgramHome::kill(*program);
}

// An instance that ends while a second start waits for its answer (here it is
// stopped, then killed): the second start takes the lock over and opens its
// file itself, instead of leaving it to an instance that never reads it.
TEST(RealProgram, AnInstanceEndingDuringTheHandOffLeavesTheFilesToTheSecondStart) {
    RealProgramHome home(false);
    quietPreferences(home);
    auto first = home.program({});
    first->start();
    ASSERT_FALSE(waitForSocket(home.runtimeDir).isEmpty());
    ::kill(pid_t(first->processId()), SIGSTOP);
    auto second = home.program({home.writeSource(QStringLiteral("e.ml"), "let e = 5;;\n")});
    second->start();
    QTest::qWait(1000);
    EXPECT_EQ(second->state(), QProcess::Running) << "it waits for an answer";
    RealProgramHome::kill(*first);
    EXPECT_TRUE(home.waitForJournal(QStringLiteral("fenêtre: e.ml")))
        << journalText(home).toStdString();
    EXPECT_EQ(second->state(), QProcess::Running) << "it is the running instance now";
    EXPECT_FALSE(home.journalHas(QStringLiteral("avertissement")));

    // And it answers the next second start.
    auto third = home.program({home.writeSource(QStringLiteral("g.ml"), "let g = 6;;\n")});
    third->start();
    EXPECT_TRUE(waitForEnd(*third));
    EXPECT_TRUE(home.waitForJournal(QStringLiteral("fenêtre: g.ml")));
    RealProgramHome::kill(*second);
    RealProgramHome::kill(*third);
}

// Whatever the runtime folder is like, the socket only ever goes to a folder no
// other user can write: the runtime folder when it is the user's alone, else an
// owner-only folder inside the settings folder. Either way a second start
// finds it.
TEST(RealProgram, TheSocketNeverGoesWhereOthersCanWrite) {
    struct Case {
        const char* what;
        QString runtime; // relative to the home's base; empty: unset
        mode_t mode;
        bool used;
    };
    const QString deep = QStringLiteral("run/") + QString(60, u'p') + u'/' + QString(40, u'q');
    const std::vector<Case> cases{
        {"the user's own", QStringLiteral("run"), 0700, true},
        {"shared and sticky", QStringLiteral("shared"), 01777, false},
        {"others may enter", QStringLiteral("open"), 0755, false},
        {"no runtime folder", QString(), 0, false},
        {"too deep for a socket", deep, 0700, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RealProgramHome home(false);
        quietPreferences(home);
        home.runtimeDir = c.runtime.isEmpty() ? QString() : home.path(c.runtime);
        if (!c.runtime.isEmpty()) {
            QDir().mkpath(home.runtimeDir);
            ::chmod(QFile::encodeName(home.runtimeDir).constData(), c.mode);
        }
        auto first = home.program({});
        first->start();
        const QString own = home.settings() + QStringLiteral("run");
        const QString where = c.used ? home.runtimeDir : own;
        EXPECT_FALSE(waitForSocket(where).isEmpty());
        if (!c.used && !c.runtime.isEmpty()) {
            EXPECT_TRUE(waitForSocket(home.runtimeDir, 100).isEmpty());
            EXPECT_FALSE(QFile::exists(home.runtimeDir + u'/' + QString::fromLatin1(lockName)));
        }
        if (!c.used) {
            struct stat info {};
            ASSERT_EQ(::stat(QFile::encodeName(own).constData(), &info), 0);
            EXPECT_EQ(info.st_mode & 0777, 0700u);
        }
        auto second = home.program({home.writeSource(QStringLiteral("c.ml"), "let c = 3;;\n")});
        second->start();
        EXPECT_TRUE(waitForEnd(*second));
        EXPECT_EQ(second->exitCode(), 0);
        EXPECT_TRUE(home.waitForJournal(QStringLiteral("fenêtre: c.ml")));
        RealProgramHome::kill(*first);
        RealProgramHome::kill(*second);
    }
}

// Hundreds of silent connections from the same user, the instance having few
// descriptors: they are bounded and dropped, the server keeps (or takes up
// again) listening, and a later second start is served.
TEST(RealProgram, IdleConnectionsNeitherExhaustNorStopTheServer) {
    RealProgramHome home(false);
    quietPreferences(home);
    home.fileLimit = 96;
    auto first = home.program({});
    first->start();
    const QString socketPath = waitForSocket(home.runtimeDir);
    ASSERT_FALSE(socketPath.isEmpty());
    std::vector<int> held;
    for (int i = 0; i < 300; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, QFile::encodeName(socketPath).constData(),
                     sizeof address.sun_path - 1);
        [[maybe_unused]] const int connected =
            ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        held.push_back(fd);
        if (i % 25 == 0) QTest::qWait(20);
    }
    QTest::qWait(1500);
    auto second = home.program({home.writeSource(QStringLiteral("late.ml"), "let l = 1;;\n")});
    second->start();
    EXPECT_TRUE(waitForEnd(*second));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(home.waitForJournal(QStringLiteral("fenêtre: late.ml")));
    EXPECT_FALSE(home.journalHas(QStringLiteral("avertissement")));
    for (int fd : held)
        ::close(fd);
    RealProgramHome::kill(*first);
    RealProgramHome::kill(*second);
}

// What an earlier version left in the settings folder: its preferences and a
// recovery copy. The first start takes both over: the preferences are read
// from and written to their new folder, the copy is offered from its new one.
TEST(RealProgram, AnEarlierVersionsPreferencesAndCopiesAreTakenOver) {
    RealProgramHome home(false);
    const QString name = QString::fromStdString(preferencesFileName());
    AppSettings old;
    old.startAtOnce = false;
    old.tabSize = 2;
    QDir().mkpath(home.settings() + QStringLiteral("recovery"));
    ASSERT_TRUE(writePreferencesFile(utf8(home.settings() + name), old));
    const RecoveryCopy copy{"", u"Sans titre 4", TextEncoding::Unix, u"let perdu = 1;;"};
    {
        QFile file(home.settings() + QStringLiteral("recovery/") +
                   QString::fromStdString(recoveryFileName(999999, 0)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const std::string bytes = encodeRecoveryCopy(copy);
        file.write(bytes.data(), qint64(bytes.size()));
    }

    auto program = home.program({}, QStringLiteral("tout"));
    program->start();
    EXPECT_TRUE(home.waitForJournal(QStringLiteral("copie proposée: Sans titre 4")))
        << journalText(home).toStdString();
    EXPECT_TRUE(home.waitForJournal(QStringLiteral("récupération: 1 copie(s) -> tout")))
        << journalText(home).toStdString();
    EXPECT_TRUE(home.waitForJournal(QStringLiteral("fenêtre: Sans titre")));
    RealProgramHome::kill(*program);

    AppSettings taken;
    ASSERT_TRUE(readPreferencesFile(utf8(home.config() + name), taken));
    EXPECT_EQ(taken.tabSize, 2);
    EXPECT_FALSE(taken.startAtOnce);
    EXPECT_TRUE(QFile::exists(home.settings() + name)) << "the earlier version keeps its file";
    EXPECT_FALSE(QFileInfo::exists(home.settings() + QStringLiteral("recovery")));
}
