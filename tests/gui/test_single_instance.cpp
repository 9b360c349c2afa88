// The single instance seen from a second start: where the lock and the socket
// go, and what becomes of the files when the hand-off cannot be made.

#include "app/SingleInstance.h"
#include "platform/core/FileAccess.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <thread>
#include <vector>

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
    // Holds the lock as a running instance would, without answering.
    int holdLock() const {
        const int fd = ::open(QFile::encodeName(runtime + u'/' + SingleInstance::socketName() +
                                                QStringLiteral(".lock"))
                                  .constData(),
                              O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
        return fd;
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
        const int held = holdLock();
        SingleInstance second(settings);
        ASSERT_EQ(second.acquire(), SingleInstance::Lock::HeldByLiveInstance);
        int error = 0;
        EXPECT_EQ(second.handOff(paths, error, 400), SingleInstance::HandOff::Failed);
        EXPECT_EQ(error, FileResult::HandOffRefused);
        EXPECT_EQ(reasonText(error), u"L'instance en cours n'a pas répondu");
        EXPECT_EQ(leftovers(), QStringList());
        ::close(held);
    }
    {
        const int held = holdLock();
        SingleInstance second(settings);
        ASSERT_EQ(second.acquire(), SingleInstance::Lock::HeldByLiveInstance);
        std::thread ending([held] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            ::close(held);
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
