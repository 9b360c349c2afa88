// What a save may and may not replace, checked with the kernel's own rules:
// these need a user the kernel holds to permissions, so when the tests run as
// root each case runs in a forked child that has become "nobody".

#include "panes/CRichEdit.h"
#include "tests/support/UnprivilegedWrites.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

using namespace ombrexa;

namespace {

std::string bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string("<none>");
}

void put(const QString& path, const char* bytes, mode_t mode, uid_t uid, gid_t gid) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    const QByteArray local = QFile::encodeName(path);
    ASSERT_EQ(::chmod(local.constData(), mode), 0);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(local.constData(), uid, gid), 0);
    }
}

struct SavingRules : ::testing::Test {
    QTemporaryDir base;
    uid_t uid = ::geteuid();
    gid_t gid = ::getegid();
    bool asRoot = ::geteuid() == 0;

    void SetUp() override {
        if (asRoot) {
            const passwd* nobody = ::getpwnam("nobody");
            if (!nobody) GTEST_SKIP() << "no user \"nobody\" to run as";
            uid = nobody->pw_uid;
            gid = nobody->pw_gid;
        }
        ::chmod(QFile::encodeName(base.path()).constData(), 0755);
    }

    // A folder of the unprivileged user.
    QString own(const QString& name) {
        const QString folder = base.path() + u'/' + name;
        QDir().mkpath(folder);
        if (asRoot) {
            EXPECT_EQ(::chown(QFile::encodeName(folder).constData(), uid, gid), 0);
        }
        return folder;
    }

    // Saves bytes to path as the unprivileged user; the result's error.
    int saveAsUser(const QString& path, const std::string& bytes) {
        int pipeEnds[2];
        if (::pipe(pipeEnds) != 0) return -1000;
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(pipeEnds[0]);
            if (asRoot &&
                (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0))
                ::_exit(1);
            const int error = writeFileAtomically(path, bytes).error;
            [[maybe_unused]] const ssize_t w = ::write(pipeEnds[1], &error, sizeof error);
            ::_exit(0);
        }
        ::close(pipeEnds[1]);
        int error = -1000;
        if (::read(pipeEnds[0], &error, sizeof error) != sizeof error) error = -1001;
        ::close(pipeEnds[0]);
        ::waitpid(child, nullptr, 0);
        return error;
    }
};

} // namespace

// Ctrl+S on a file the user may not write (0444) once renamed a new file over
// it without a word.
TEST_F(SavingRules, AReadOnlyFileIsNotReplaced) {
    const QString folder = own(QStringLiteral("work"));
    const QString file = folder + QStringLiteral("/ro.ml");
    put(file, "let old = 1;;\n", 0444, uid, gid);
    EXPECT_EQ(saveAsUser(file, "let new = 2;;\n"), EACCES);
    EXPECT_EQ(bytesOf(file), "let old = 1;;\n");
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"ro.ml"});
}

// A file of another owner that the user may write (group work, mode 0666) is
// rewritten in place: its owner and mode stay, which a rename would change.
TEST_F(SavingRules, AnotherOwnersWritableFileKeepsItsOwner) {
    if (!asRoot) GTEST_SKIP() << "needs a second user: run as root";
    const QString folder = own(QStringLiteral("work"));
    const QString file = folder + QStringLiteral("/shared.ml");
    put(file, "let old = 1;;\n", 0666, 0, 0);
    EXPECT_EQ(saveAsUser(file, "let new = 2;;\n"), 0);
    EXPECT_EQ(bytesOf(file), "let new = 2;;\n");
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0);
    EXPECT_EQ(info.st_uid, 0u);
    EXPECT_EQ(info.st_mode & 07777, 0666u);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"shared.ml"});
}

// In a sticky folder everyone may write (like /tmp), a link planted by another
// user must not make the save rewrite one of the user's own files; the user's
// own link there is followed as before.
TEST_F(SavingRules, ALinkAnotherUserPlantedInASharedFolderIsNotFollowed) {
    if (!asRoot) GTEST_SKIP() << "needs a second user: run as root";
    const QString home = own(QStringLiteral("home"));
    const QString secret = home + QStringLiteral("/secret.ml");
    put(secret, "let secret = 1;;\n", 0600, uid, gid);
    const QString shared = base.path() + QStringLiteral("/shared");
    QDir().mkpath(shared);
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);

    const uid_t stranger = uid + 1000; // neither the user nor the folder's owner
    const QString planted = shared + QStringLiteral("/x.ml");
    ASSERT_TRUE(QFile::link(secret, planted));
    ASSERT_EQ(::lchown(QFile::encodeName(planted).constData(), stranger, gid), 0);
    EXPECT_EQ(saveAsUser(planted, "owned\n"), FileResult::ForeignLink);
    EXPECT_EQ(bytesOf(secret), "let secret = 1;;\n");

    const QString mine = shared + QStringLiteral("/mine.ml");
    ASSERT_TRUE(QFile::link(secret, mine));
    ASSERT_EQ(::lchown(QFile::encodeName(mine).constData(), uid, gid), 0);
    EXPECT_EQ(saveAsUser(mine, "let mine = 2;;\n"), 0);
    EXPECT_EQ(bytesOf(secret), "let mine = 2;;\n");
    EXPECT_TRUE(QFileInfo(mine).isSymLink());
}

// A save killed half-way leaves its temporary (as large as the text); the next
// save of any file in that folder takes such leftovers away: this user's own,
// named as our temporaries, not written for a while and held by no save under
// way (another instance's). Nothing else goes.
TEST_F(SavingRules, LeftoversOfKilledSavesGoWithTheNextSaveInTheirFolder) {
    const QString folder = own(QStringLiteral("work"));
    const QString file = folder + QStringLiteral("/big.ml");
    put(file, "old\n", 0644, uid, gid);
    const struct {
        const char* name;
        bool old;   // last written long ago
        bool mine;  // the saving user's
        bool swept;
    } cases[] = {
        {".big.ml.ombrexa-123456789", true, true, true},
        {".other.ml.ombrexa-42", true, true, true},     // another file's
        {".big.ml.ombrexa-77", false, true, false},     // a save may be writing it
        {".big.ml.ombrexa-88", true, true, false},      // held by a save under way
        {".big.ml.ombrexa-notmine", true, true, false}, // not our name
        {".x.ml.ombrexa-5", true, false, false},        // another user's
        {"big.ml.bak", true, true, false},
    };
    for (const auto& c : cases) {
        if (!c.mine && !asRoot) continue;
        const QString path = folder + u'/' + QLatin1String(c.name);
        put(path, "leftover", 0600, c.mine ? uid : 0, c.mine ? gid : 0);
        if (c.old) {
            const timeval longAgo[2] = {{::time(nullptr) - 600, 0}, {::time(nullptr) - 600, 0}};
            ASSERT_EQ(::utimes(QFile::encodeName(path).constData(), longAgo), 0);
        }
    }
    const int held =
        ::open(QFile::encodeName(folder + QStringLiteral("/.big.ml.ombrexa-88")).constData(),
               O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    EXPECT_EQ(saveAsUser(file, "new\n"), 0);
    ::close(held);
    EXPECT_EQ(bytesOf(file), "new\n");
    for (const auto& c : cases) {
        if (!c.mine && !asRoot) continue;
        EXPECT_EQ(QFile::exists(folder + u'/' + QLatin1String(c.name)), !c.swept) << c.name;
    }
}

// The cases the command line meets too (see test_indent_cli.cpp), as the
// user "ombrexa-test": refused where the user may not write, and otherwise
// written through the link, keeping the file's owner and mode.
TEST(WindowSave, WritesOnlyWhereTheUserMayKeepingLinksOwnersAndModes) {
    using namespace unprivileged;
    std::string why;
    const std::optional<TestUser> user = unprivilegedUser(why);
    if (!user) GTEST_SKIP() << why;
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(base.path()).constData(), 0755), 0);
    const std::string newBytes = "let x =\n   1;;\n";
    int place = 0;
    for (const WriteCase& c : writeCases()) {
        SCOPED_TRACE(c.what);
        const fs::path target =
            c.layOut(fs::path(base.path().toStdString()) / std::to_string(++place), *user);
        const Scene before = sceneOf(target);
        const int error = runAsUser(*user, [&] {
            return writeFileAtomically(QString::fromStdString(target.string()), newBytes).error;
        });
        EXPECT_EQ(error, c.error);
        expectOutcome(c, before, sceneOf(target), newBytes);
    }
}
