#pragma once

// Starting the real ombrexa executable in a home of its own, watched through
// its journal (the message boxes and windows it would show), and, when the
// tests run as root, as the unprivileged user "nobody": the faults about
// permissions only show for a user the kernel holds to them.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <optional>

struct RealProgramHome {
    QTemporaryDir base;
    uid_t uid = ::getuid();
    gid_t gid = ::getgid();
    bool dropsPrivileges = false;
    QString runtimeDir; // the program's XDG_RUNTIME_DIR
    int fileLimit = 0;  // the program's RLIMIT_NOFILE when above 0

    // The program started by program(): the one of the build tree unless a test
    // runs another copy of it.
    QString executable = QStringLiteral(OMBREXA_BIN_DIR "/ombrexa");

    // asNobody: run as "nobody" when this process is root.
    explicit RealProgramHome(bool asNobody) {
        if (asNobody && ::geteuid() == 0) {
            if (const passwd* user = ::getpwnam("nobody")) {
                uid = user->pw_uid;
                gid = user->pw_gid;
                dropsPrivileges = true;
            }
        }
        ::chmod(QFile::encodeName(base.path()).constData(), 0755);
        for (const char* name : {"home", "run", "out", "src"})
            ownFolder(name);
        runtimeDir = path(QStringLiteral("run"));
    }

    QString path(const QString& name) const { return base.path() + u'/' + name; }
    QString settings() const { return path(QStringLiteral("home/.local/share/Ombrexa/")); }
    // Where the preferences file and the recovery copies go.
    QString config() const { return path(QStringLiteral("home/.config/ombrexa/")); }
    QString state() const { return path(QStringLiteral("home/.local/state/ombrexa/")); }
    QString recovery() const { return state() + QStringLiteral("recovery/"); }
    QString journalPath() const { return path(QStringLiteral("out/journal.txt")); }

    // A folder that the program's user owns, 0700.
    QString ownFolder(const QString& name) const {
        const QString folder = path(name);
        QDir().mkpath(folder);
        const QByteArray local = QFile::encodeName(folder);
        [[maybe_unused]] const int owned = ::chown(local.constData(), uid, gid);
        ::chmod(local.constData(), 0700);
        return folder;
    }
    void giveAway(const QString& file) const {
        [[maybe_unused]] const int owned = ::chown(QFile::encodeName(file).constData(), uid, gid);
    }
    QString writeSource(const QString& name, const QByteArray& text) const {
        const QString file = path(QStringLiteral("src/") + name);
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        out.write(text);
        out.close();
        giveAway(file);
        return file;
    }

    QStringList journal() const {
        QFile file(journalPath());
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    bool journalHas(const QString& piece) const {
        for (const QString& line : journal())
            if (line.contains(piece)) return true;
        return false;
    }
    bool waitForJournal(const QString& piece, int ms = 10000) const {
        for (int waited = 0; waited < ms; waited += 25) {
            if (journalHas(piece)) return true;
            QTest::qWait(25);
        }
        return false;
    }

    // The program, not yet started, with this home, the journal and answers.
    std::unique_ptr<QProcess> program(const QStringList& arguments,
                                      const QString& answers = QString()) const {
        auto process = std::make_unique<QProcess>();
        process->setProgram(executable);
        process->setArguments(arguments);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), path(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("home/.local/share")));
        // The other folders follow HOME, as they do when the system sets none.
        env.remove(QStringLiteral("XDG_CONFIG_HOME"));
        env.remove(QStringLiteral("XDG_STATE_HOME"));
        if (runtimeDir.isEmpty())
            env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        else
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("OMBREXA_TEST_JOURNAL"), journalPath());
        env.insert(QStringLiteral("OMBREXA_TEST_ANSWERS"), answers);
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const bool drop = dropsPrivileges;
        const uid_t u = uid;
        const gid_t g = gid;
        const int files = fileLimit;
        process->setChildProcessModifier([drop, u, g, files] {
            if (files > 0) {
                const rlimit limit{rlim_t(files), rlim_t(files)};
                ::setrlimit(RLIMIT_NOFILE, &limit);
            }
            if (drop && (::setgroups(0, nullptr) != 0 || ::setgid(g) != 0 || ::setuid(u) != 0))
                ::_exit(126);
        });
        return process;
    }

    // Ends a started program for good.
    static void kill(QProcess& process) {
        if (process.state() == QProcess::NotRunning) return;
        process.kill();
        process.waitForFinished(5000);
    }
};
