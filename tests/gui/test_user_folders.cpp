// Where the preferences and the recovery copies go, and how they are taken
// over from the settings folder where earlier versions kept them.

#include "FakeDialogs.h"

#include "app/CFrame.h"
#include "app/Startup.h"
#include "base/AppSettings.h"
#include "platform/QtText.h"
#include "platform/SettingsFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <optional>

using namespace ombrexa;

namespace {

// Sets an environment variable (or unsets it, given nothing) for one scope.
class EnvironmentOverride {
  public:
    EnvironmentOverride(const char* name, const std::optional<QString>& value)
        : name(name), had(qEnvironmentVariableIsSet(name)), old(qgetenv(name)) {
        if (value)
            qputenv(name, QFile::encodeName(*value));
        else
            qunsetenv(name);
    }
    ~EnvironmentOverride() {
        if (had)
            qputenv(name, old);
        else
            qunsetenv(name);
    }

  private:
    const char* name;
    bool had;
    QByteArray old;
};

bool writeBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

mode_t modeOf(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 0777 : 0;
}

struct Places : ::testing::Test {
    QTemporaryDir base;
    QString home = base.path() + QStringLiteral("/home");
    QString settings = home + QStringLiteral("/.local/share/Ombrexa/");
    QString config = home + QStringLiteral("/.config/ombrexa/");
    QString state = home + QStringLiteral("/.local/state/ombrexa/");
    QString prefsName = QString::fromStdString(preferencesFileName());
    EnvironmentOverride homeVariable{"HOME", home};
    EnvironmentOverride configVariable{"XDG_CONFIG_HOME", std::nullopt};
    EnvironmentOverride stateVariable{"XDG_STATE_HOME", std::nullopt};

    void SetUp() override { QDir().mkpath(settings); }
};

} // namespace

TEST_F(Places, TheFoldersFollowTheXdgVariablesOrHome) {
    EXPECT_EQ(preferencesFolderPath(), config);
    EXPECT_EQ(stateFolderPath(), state);
    {
        EnvironmentOverride configHome("XDG_CONFIG_HOME", base.path() + QStringLiteral("/c"));
        EnvironmentOverride stateHome("XDG_STATE_HOME", base.path() + QStringLiteral("/s"));
        EXPECT_EQ(preferencesFolderPath(), base.path() + QStringLiteral("/c/ombrexa/"));
        EXPECT_EQ(stateFolderPath(), base.path() + QStringLiteral("/s/ombrexa/"));
    }
    // A relative path is no place: the default stands.
    EnvironmentOverride relative("XDG_STATE_HOME", QStringLiteral("state"));
    EXPECT_EQ(stateFolderPath(), state);
}

// The preferences file is copied (the earlier version keeps its own), once:
// a preferences file in the new place is never overwritten by the old one.
TEST_F(Places, ThePreferencesAreCopiedOnceFromTheSettingsFolder) {
    AppSettings old;
    old.tabSize = 2;
    old.inputFont.size = 14;
    ASSERT_TRUE(writePreferencesFile(utf8(settings + prefsName), old));

    const UserFolders places = userFoldersTakenOver(settings, true);
    EXPECT_EQ(places.preferences, config);
    EXPECT_EQ(places.state, state);
    AppSettings taken;
    ASSERT_TRUE(readPreferencesFile(utf8(config + prefsName), taken));
    EXPECT_EQ(taken.tabSize, 2);
    EXPECT_EQ(taken.inputFont.size, 14);
    EXPECT_EQ(modeOf(config + prefsName), 0600u);
    EXPECT_EQ(modeOf(config), 0700u);
    EXPECT_TRUE(QFile::exists(settings + prefsName));

    // The frame reads the new place and writes there only.
    {
        FakeDialogs dialogs;
        CFrame frame(dialogs, settings, ToplevelKind::OCaml, places);
        EXPECT_EQ(frame.preferencesPath(), config + prefsName);
        EXPECT_EQ(frame.settings.tabSize, 2);
        frame.settings.tabSize = 5;
        frame.writePreferences();
        frame.quitting = true;
    }
    ASSERT_TRUE(readPreferencesFile(utf8(config + prefsName), taken));
    EXPECT_EQ(taken.tabSize, 5);
    AppSettings left;
    ASSERT_TRUE(readPreferencesFile(utf8(settings + prefsName), left));
    EXPECT_EQ(left.tabSize, 2);

    // Another start: the new file stays as it is, whatever the old one holds.
    old.tabSize = 7;
    ASSERT_TRUE(writePreferencesFile(utf8(settings + prefsName), old));
    userFoldersTakenOver(settings, true);
    ASSERT_TRUE(readPreferencesFile(utf8(config + prefsName), taken));
    EXPECT_EQ(taken.tabSize, 5);
}

// The recovery copies move, when this process holds the lock and the new
// folder holds none; the old folder goes once emptied.
TEST_F(Places, TheRecoveryCopiesMoveOnceToTheStateFolder) {
    const QString oldCopies = settings + QStringLiteral("recovery/");
    const QString newCopies = state + QStringLiteral("recovery/");
    struct Case {
        const char* what;
        bool holdsLock;
        bool newOneThere;
        bool moved;
    };
    for (const Case& c : {Case{"the lock's holder, nothing new", true, false, true},
                          Case{"a process without the lock", false, false, false},
                          Case{"copies in the new place already", true, true, false}}) {
        SCOPED_TRACE(c.what);
        QDir(home).removeRecursively();
        QDir().mkpath(settings);
        ASSERT_TRUE(writeBytes(oldCopies + QStringLiteral("41-0.recup"), "un"));
        ASSERT_TRUE(writeBytes(oldCopies + QStringLiteral("41-1.recup"), "deux"));
        if (c.newOneThere) {
            ASSERT_TRUE(writeBytes(newCopies + QStringLiteral("52-0.recup"), "n"));
        }

        const UserFolders places = userFoldersTakenOver(settings, c.holdsLock);
        EXPECT_EQ(places.state, state);
        if (!c.newOneThere) {
            EXPECT_EQ(modeOf(state), 0700u); // made by the start
        }
        EXPECT_EQ(QFile::exists(newCopies + QStringLiteral("41-0.recup")), c.moved);
        EXPECT_EQ(readBytes(newCopies + QStringLiteral("41-1.recup")),
                  c.moved ? QByteArray("deux") : QByteArray());
        EXPECT_EQ(QFileInfo::exists(oldCopies), !c.moved);
    }
}
