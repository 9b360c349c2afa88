// The program as a desktop gets it: `cmake --install` into a fresh prefix, then
// the installed copy started far from the build tree.

#include "RealProgram.h"

#include "base/AppSettings.h"

#include <QDirIterator>
#include <QImage>
#include <QSettings>
#include <gtest/gtest.h>

using namespace ombrexa;

namespace {

// The constructor runs `cmake --install` on the build folder into a fresh temporary prefix.
// installed is true only if cmake ends within 60 s, exits normally and returns code 0. log keeps
// cmake's merged output for failure messages. Each test builds its own Installation, so no test
// sees another's files.
struct Installation {
    QTemporaryDir prefix;
    bool installed = false;
    QString log;

    Installation() {
        QProcess install;
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start(QStringLiteral(OMBREXA_CMAKE_COMMAND),
                      {QStringLiteral("--install"), QStringLiteral(OMBREXA_BUILD_DIR),
                       QStringLiteral("--prefix"), prefix.path()});
        installed = install.waitForFinished(60000) &&
                    install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0;
        log = QString::fromLocal8Bit(install.readAll());
    }
    // The install folders below are joined under the prefix as relative paths.
    QString path(const QString& relative) const { return prefix.path() + u'/' + relative; }
};

const QString binDir = QStringLiteral(OMBREXA_INSTALL_BINDIR);
// Adjacent literals join at compile time, giving the library folder plus "/ombrexa".
const QString pluginDir = QStringLiteral(OMBREXA_INSTALL_LIBDIR "/ombrexa");
const QString dataDir = QStringLiteral(OMBREXA_INSTALL_DATADIR);
const QString manDir = QStringLiteral(OMBREXA_INSTALL_MANDIR "/man1");

// The processes below pid (children, their children...), each as its command line.
QStringList descendants(qint64 pid) {
    // Each numeric /proc entry maps to its parent's pid. A process that ends while it is being
    // read is skipped, and non-numeric folders fail toLongLong.
    QMap<qint64, qint64> parentOf;
    QDirIterator processes(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (processes.hasNext()) {
        const QString folder = processes.next();
        QFile stat(folder + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        // "pid (name) state ppid ...": the name may hold spaces and parentheses.
        const QByteArray line = stat.readAll();
        // Cutting after the last ')' and its space skips a name that may itself hold ") ". For
        // "123 (a b) S 1 ...", fields becomes "S", "1", ..., so fields[1] is the parent pid.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        bool number = false;
        const qint64 self = processes.fileName().toLongLong(&number);
        if (number && fields.size() > 1) parentOf[self] = fields[1].toLongLong();
    }
    QStringList lines;
    QList<qint64> below{pid};
    // Breadth-first: below grows while it is walked, so grandchildren are found as well. Each pid
    // has one parent, so each is added once.
    for (qsizetype i = 0; i < below.size(); ++i) {
        for (auto it = parentOf.cbegin(); it != parentOf.cend(); ++it) {
            if (it.value() != below[i]) continue;
            below.append(it.key());
            QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(it.key()));
            if (cmdline.open(QIODevice::ReadOnly))
                lines.append(QString::fromLocal8Bit(cmdline.readAll().replace('\0', ' ')));
        }
    }
    return lines;
}

// The files mapped into the process: the libraries it loaded, from where.
QString mappedFiles(qint64 pid) {
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    // An empty string is returned when the maps cannot be read, for example after the process has
    // ended.
    return maps.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(maps.readAll()) : QString();
}

} // namespace

TEST(Installation, PutsEachFileWhereTheDesktopLooksForIt) {
    Installation installation;
    ASSERT_TRUE(installation.installed) << installation.log.toStdString();

    struct Expected {
        QString file;
        bool executable;
    };
    // The flag is the executable bit each installed file must, or must not, have.
    const Expected files[] = {
        {binDir + QStringLiteral("/ombrexa"), true},
        {binDir + QStringLiteral("/ombrexa-caml"), true},
        {pluginDir + QStringLiteral("/ombrexa-scintilla.so"), false},
        {dataDir + QStringLiteral("/applications/ombrexa.desktop"), false},
        {dataDir + QStringLiteral("/icons/hicolor/scalable/apps/ombrexa.svg"), false},
        {manDir + QStringLiteral("/ombrexa.1.gz"), false},
        {manDir + QStringLiteral("/ombrexa-caml.1.gz"), false},
    };
    // The background check's typing helper, where the build could make it.
    if (QFileInfo::exists(QStringLiteral(OMBREXA_BIN_DIR "/ombrexa-typer"))) {
        // The helper is expected in the plugin folder only when the build produced it.
        const QFileInfo helper(installation.path(pluginDir + QStringLiteral("/ombrexa-typer")));
        EXPECT_TRUE(helper.isFile() && helper.isExecutable());
    }
    for (const Expected& expected : files) {
        const QFileInfo info(installation.path(expected.file));
        EXPECT_TRUE(info.isFile()) << expected.file.toStdString();
        EXPECT_EQ(info.isExecutable(), expected.executable) << expected.file.toStdString();
    }

    // Only the two programs go to the bin folder: no test, benchmark or build tool.
    EXPECT_EQ(QDir(installation.path(binDir)).entryList(QDir::Files, QDir::Name),
              QStringList({QStringLiteral("ombrexa"), QStringLiteral("ombrexa-caml")}));

    // Each fixed size of the icon theme holds a picture of that size.
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        // Each size, for example 16, must be a 16x16 PNG under hicolor/16x16/apps.
        const QString icon = installation.path(
            dataDir + QStringLiteral("/icons/hicolor/%1x%1/apps/ombrexa.png").arg(size));
        const QImage image(icon);
        EXPECT_EQ(image.size(), QSize(size, size)) << icon.toStdString();
        // Drawn, not left blank: the middle of the icon is opaque.
        if (!image.isNull()) {
            EXPECT_EQ(qAlpha(image.pixel(size / 2, size / 2)), 255) << size;
        }
    }
}

TEST(Installation, DesktopEntryIsValidAndNamesTheInstalledProgramAndIcon) {
    Installation installation;
    ASSERT_TRUE(installation.installed) << installation.log.toStdString();
    const QString entry =
        installation.path(dataDir + QStringLiteral("/applications/ombrexa.desktop"));

    QProcess validate;
    validate.setProcessChannelMode(QProcess::MergedChannels);
    validate.start(QStringLiteral("desktop-file-validate"), {entry});
    // waitForFinished is false both when the tool never starts and when it runs past 10 s.
    ASSERT_TRUE(validate.waitForFinished(10000))
        << "desktop-file-validate is missing (scripts/setup-deps.sh installs it)";
    const QString report = QString::fromLocal8Bit(validate.readAll());
    EXPECT_EQ(validate.exitCode(), 0) << report.toStdString();
    // Hints (such as two main categories, which is meant) are fine; nothing worse.
    EXPECT_FALSE(report.contains(QStringLiteral("error:"))) << report.toStdString();
    EXPECT_FALSE(report.contains(QStringLiteral("warning:"))) << report.toStdString();

    QSettings desktop(entry, QSettings::IniFormat);
    desktop.beginGroup(QStringLiteral("Desktop Entry"));
    // Exec must be exactly a program name, found in the installed bin folder, and %F, separated by
    // a single space.
    const QStringList exec = desktop.value(QStringLiteral("Exec")).toString().split(u' ');
    ASSERT_EQ(exec.size(), 2);
    EXPECT_TRUE(QFileInfo(installation.path(binDir + u'/' + exec[0])).isExecutable());
    EXPECT_EQ(exec[1], QStringLiteral("%F")) << "the program takes several files";
    const QString icon = desktop.value(QStringLiteral("Icon")).toString();
    // The Icon name is resolved as an SVG under the scalable apps folder of the installed theme.
    EXPECT_TRUE(QFileInfo::exists(
        installation.path(dataDir + QStringLiteral("/icons/hicolor/scalable/apps/") + icon +
                          QStringLiteral(".svg"))));
}

TEST(Installation, InstalledProgramOpensTheFileWithItsPluginAndStartsAToplevel) {
    Installation installation;
    ASSERT_TRUE(installation.installed) << installation.log.toStdString();
    RealProgramHome home(false);
    // The home starts the installed copy instead of the build tree's.
    home.executable = installation.path(binDir + QStringLiteral("/ombrexa"));
    // The OCaml toplevel, whatever else the machine has: without a choice, a Caml
    // Light installed in /usr/local would be the default.
    AppSettings settings;
    // The OCaml preferences are written before the start, so the program reads them.
    setDefaults(settings, ToplevelKind::OCaml);
    QDir().mkpath(home.settings());
    ASSERT_TRUE(writePreferencesFile(
        (home.settings() + QString::fromStdString(preferencesFileName())).toStdString(), settings));
    const QString source = home.writeSource(QStringLiteral("essai.ml"), "let x = 1;;\n");

    auto program = home.program({source});
    program->start();
    ASSERT_TRUE(program->waitForStarted(10000));
    const bool opened = home.waitForJournal(QStringLiteral("fenêtre: essai.ml"));

    const QString installedPlugin =
        installation.path(pluginDir + QStringLiteral("/ombrexa-scintilla.so"));
    QString maps;
    QStringList below;
    // Polls for up to 10 s, every 50 ms, until the plugin is mapped from the installed path and
    // some descendant's command line holds "ocaml".
    for (int waited = 0; waited < 10000; waited += 50) {
        maps = mappedFiles(program->processId());
        below = descendants(program->processId());
        if (maps.contains(installedPlugin) && below.join(u'\n').contains(QStringLiteral("ocaml")))
            break;
        QTest::qWait(50);
    }
    // Read before the kill, which ends the process.
    const bool running = program->state() == QProcess::Running;
    RealProgramHome::kill(*program);

    EXPECT_TRUE(opened) << home.journal().join(u'\n').toStdString();
    EXPECT_TRUE(running) << "exit code " << program->exitCode();
    EXPECT_TRUE(maps.contains(installedPlugin)) << maps.toStdString();
    // The build tree's copy of the plugin must not be the one loaded.
    EXPECT_FALSE(maps.contains(QStringLiteral(OMBREXA_BIN_DIR "/ombrexa-scintilla.so")));
    EXPECT_TRUE(below.join(u'\n').contains(QStringLiteral("ocaml")))
        << below.join(u'\n').toStdString();
}
