// The single instance seen from a second start: where the lock and the socket
// go, and what becomes of the files when the hand-off cannot be made.

#include "app/SingleInstance.h"
#include "base/FileAccess.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <thread>
#include <vector>

using namespace ombrexa;

namespace {

class InstanceFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        QDir().mkpath(settings);
        QDir().mkpath(runtime);
        ::chmod(QFile::encodeName(runtime).constData(), 0700);
        previousRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    }
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", previousRuntime); }

    // What a hand-off leaves in the settings folder besides the folder "run".
    QStringList leftovers() const {
        return QDir(settings).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }
    // A process that holds the lock as a running instance would, without
    // ever answering; it ends with release().
    pid_t holdLock() const {
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        const QByteArray lock =
            QFile::encodeName(runtime + u'/' + SingleInstance::socketName() + ".lock");
        const pid_t holder = ::fork();
        if (holder == 0) {
            const int fd = ::open(lock.constData(), O_RDWR | O_CREAT, 0600);
            struct flock whole {};
            whole.l_type = F_WRLCK;
            whole.l_whence = SEEK_SET;
            const char taken = ::fcntl(fd, F_SETLK, &whole) == 0 ? 'y' : 'n';
            [[maybe_unused]] const ssize_t told = ::write(ready[1], &taken, 1);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char taken = 0;
        EXPECT_EQ(::read(ready[0], &taken, 1), 1);
        ::close(ready[0]);
        EXPECT_EQ(taken, 'y');
        return holder;
    }
    static void release(pid_t holder) {
        ::kill(holder, SIGKILL);
        ::waitpid(holder, nullptr, 0);
    }

    QTemporaryDir home;
    QString settings = home.path() + QStringLiteral("/Ombrexa/");
    QString runtime = home.path() + QStringLiteral("/run");
    QByteArray previousRuntime;
};

} // namespace

TEST_F(InstanceFixture, TheLockAndTheSocketGoOnlyWhereNoOtherUserCanWrite) {
    const QString own = settings + QStringLiteral("run");
    struct Case {
        const char* what;
        mode_t runtimeMode;               // 0: no runtime folder
        std::function<void()> prepareOwn; // the fallback folder before the start
        std::optional<QString> expected;
    };
    const std::vector<Case> cases{
        {"the runtime folder, the user's alone", 0700, [] {}, runtime},
        {"a shared runtime folder", 01777, [] {}, own},
        {"a runtime folder others may enter", 0711, [] {}, own},
        {"no runtime folder", 0, [] {}, own},
        {"an own folder left open is closed again", 01777,
         [&] {
             QDir().mkpath(own);
             ::chmod(QFile::encodeName(own).constData(), 0777);
         },
         own},
        {"an own folder replaced by a link to an open one", 01777,
         [&] {
             QDir().mkpath(home.path() + QStringLiteral("/open"));
             ::chmod(QFile::encodeName(home.path() + QStringLiteral("/open")).constData(), 0777);
             QFile::link(home.path() + QStringLiteral("/open"), own);
         },
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(own);
        QDir(own).removeRecursively();
        if (c.runtimeMode == 0)
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        ::chmod(QFile::encodeName(runtime).constData(), c.runtimeMode ? c.runtimeMode : 0700);
        c.prepareOwn();
        int error = 0;
        EXPECT_EQ(SingleInstance::instanceFolder(settings, error), c.expected);
        if (c.expected == own) {
            struct stat info {};
            ASSERT_EQ(::lstat(QFile::encodeName(own).constData(), &info), 0);
            EXPECT_TRUE(S_ISDIR(info.st_mode));
            EXPECT_EQ(info.st_mode & 0777, 0700u);
        }
        if (!c.expected) {
            EXPECT_NE(error, 0);
        }
    }
}

// The disk fills up while the hand-off file is written (a file size limit
// stands for it): the number of a file that does not hold every path is never
// sent, nothing is left behind, and the second start is told why.
TEST_F(InstanceFixture, AHandOffFileThatCannotBeWrittenWholeIsNeverAnnounced) {
    SingleInstance running(settings);
    ASSERT_EQ(running.acquire(), SingleInstance::Lock::Taken);
    ASSERT_TRUE(running.listen());
    QSignalSpy received(&running, &SingleInstance::pathsReceived);

    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{8, 8};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        SingleInstance second(settings);
        if (second.acquire() != SingleInstance::Lock::HeldByLiveInstance) ::_exit(10);
        int error = 0;
        const auto result =
            second.handOff({QStringLiteral("/home/élève/tp/un-nom-assez-long.ml")}, error, 2000);
        ::_exit(result == SingleInstance::HandOff::Failed && error == EFBIG ? 0 : 11);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no lock seen, 11: not reported as a failure";
    QTest::qWait(300);
    EXPECT_EQ(received.count(), 0);
    EXPECT_EQ(leftovers(), QStringList());
}

// An instance that holds the lock but never answers (hung, or quitting for
// longer than the wait): the second start takes its file back and says so; an
// instance that ends during the wait leaves the lock and the file to it.
TEST_F(InstanceFixture, ASecondStartWithoutAnswerTakesItsFilesBackOrTakesOver) {
    const QStringList paths{QStringLiteral("/tmp/a.ml"), QStringLiteral("/tmp/b.ml")};
    {
        const pid_t held = holdLock();
        SingleInstance second(settings);
        EXPECT_EQ(second.acquire(), SingleInstance::Lock::HeldByLiveInstance);
        int error = 0;
        EXPECT_EQ(second.handOff(paths, error, 400), SingleInstance::HandOff::Failed);
        EXPECT_EQ(error, FileResult::HandOffRefused);
        EXPECT_EQ(reasonText(error), u"L'instance en cours n'a pas répondu");
        EXPECT_EQ(leftovers(), QStringList());
        release(held);
    }
    {
        const pid_t held = holdLock();
        SingleInstance second(settings);
        ASSERT_EQ(second.acquire(), SingleInstance::Lock::HeldByLiveInstance);
        std::thread ending([held] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            release(held);
        });
        int error = 0;
        const auto result = second.handOff(paths, error, 4000);
        ending.join();
        EXPECT_EQ(result, SingleInstance::HandOff::TookOver);
        EXPECT_EQ(leftovers(), QStringList{QStringLiteral("1")});
        QSignalSpy received(&second, &SingleInstance::pathsReceived);
        ASSERT_TRUE(second.listen());
        ASSERT_TRUE(received.wait(2000));
        EXPECT_EQ(received.at(0).at(0).toStringList(), paths);
        EXPECT_EQ(leftovers(), QStringList());
    }
}

// Files left by second starts while no instance listened are opened, in the
// order they were left, as soon as the next instance listens; an unnumbered
// file of a second start that died half-way goes.
TEST_F(InstanceFixture, FilesLeftWhileNoInstanceListenedAreTakenAtTheStart) {
    const auto leave = [&](const QString& name, const QByteArray& content) {
        QFile f(settings + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    };
    leave(QStringLiteral("2"), "/tmp/deux.ml\r\n");
    leave(QStringLiteral("10"), "/tmp/dix.ml\r\n");
    leave(QStringLiteral("1"), "/tmp/un.ml\r\n/tmp/un-bis.ml\r\n");
    pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    leave(QStringLiteral(".handoff-%1").arg(gone), "/tmp/moi");
    leave(QStringLiteral(".handoff-%1").arg(::getpid()), "/tmp/vivant"); // still being written

    SingleInstance running(settings);
    ASSERT_EQ(running.acquire(), SingleInstance::Lock::Taken);
    QStringList opened;
    QObject::connect(&running, &SingleInstance::pathsReceived,
                     [&opened](const QStringList& paths) { opened += paths; });
    ASSERT_TRUE(running.listen());
    EXPECT_TRUE(QTest::qWaitFor([&] { return opened.size() >= 4; }, 2000));
    EXPECT_EQ(opened, (QStringList{"/tmp/un.ml", "/tmp/un-bis.ml", "/tmp/deux.ml", "/tmp/dix.ml"}));
    EXPECT_EQ(leftovers(), QStringList{QStringLiteral(".handoff-%1").arg(::getpid())});
}

// A process the instance forked (the guardian of a toplevel is one) outlives
// it for a moment: it must not hold the lock meanwhile, or the next start
// would take itself for a second start.
TEST_F(InstanceFixture, AProcessForkedByTheInstanceDoesNotKeepTheLock) {
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t instance = ::fork();
    ASSERT_NE(instance, -1);
    if (instance == 0) {
        SingleInstance running(settings);
        if (running.acquire() != SingleInstance::Lock::Taken) ::_exit(1);
        const pid_t forked = ::fork();
        if (forked == 0) {
            for (;;)
                ::pause();
        }
        [[maybe_unused]] const ssize_t told = ::write(report[1], &forked, sizeof forked);
        ::_exit(0);
    }
    ::close(report[1]);
    pid_t forked = 0;
    ASSERT_EQ(::read(report[0], &forked, sizeof forked), ssize_t(sizeof forked));
    ::close(report[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(instance, &status, 0), instance);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ASSERT_EQ(::kill(forked, 0), 0) << "the forked process still runs";
    SingleInstance next(settings);
    EXPECT_EQ(next.acquire(), SingleInstance::Lock::Taken);
    ::kill(forked, SIGKILL);
}
