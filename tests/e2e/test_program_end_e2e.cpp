// The real executable's end, however it comes: its toplevels and everything they
// started end with it, and the text typed and not saved is offered back at the
// next start.

#include "RealProgram.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <string.h>

#include <utility>

namespace {

// Whether a process is gone, or only a zombie waiting for its new parent.
bool goneSoon(pid_t pid) {
    for (int step = 0; step < 500; ++step) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) return true;
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        if (close >= 0 && close + 2 < line.size() && line[close + 2] == 'Z') return true;
        QTest::qWait(20);
    }
    return false;
}

// Installations of both kinds whose toplevel is the stand-in that starts
// processes out of its group and notes their pids in pidFile; the settings
// folder remembers them, so the program's first window starts one at once.
void installStandInToplevels(const RealProgramHome& home, const QString& pidFile) {
    const QByteArray script = "#!/bin/sh\nexec '" OMBREXA_BIN_DIR "/stand_in_toplevel' escapes '" +
                              QFile::encodeName(pidFile) + "'\n";
    const QString ocaml = home.path(QStringLiteral("dist-ocaml"));
    const QString caml = home.path(QStringLiteral("dist-caml"));
    QDir().mkpath(ocaml + QStringLiteral("/bin"));
    QDir().mkpath(caml + QStringLiteral("/bin"));
    QDir().mkpath(caml + QStringLiteral("/lib/caml-light"));
    for (const QString& path :
         {ocaml + QStringLiteral("/bin/ocaml"), caml + QStringLiteral("/bin/camlrun"),
          caml + QStringLiteral("/lib/caml-light/camltop")}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(script);
        file.close();
        ::chmod(QFile::encodeName(path).constData(), 0755);
    }
    QDir().mkpath(home.settings());
    for (const auto& [name, folder] : {std::pair{QStringLiteral("ocamlbase.txt"), ocaml},
                                       std::pair{QStringLiteral("camlbase.txt"), caml}}) {
        QFile file(home.settings() + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QFile::encodeName(folder) + "\r\n");
    }
}

} // namespace

// However the program ends, its toplevels and everything they started end too,
// processes that left the toplevel's group with setsid included.
TEST(RealProgram, ToplevelsAndAllTheyStartedEndWithTheProgramHoweverItEnds) {
    for (const int signal : {SIGKILL, SIGTERM, SIGHUP}) {
        RealProgramHome home(false);
        const QString pidFile = home.path(QStringLiteral("out/pids"));
        installStandInToplevels(home, pidFile);
        // The window of a source file starts its toplevel at once.
        auto program = home.program({home.writeSource(QStringLiteral("a.ml"), "let a = 1;;\n")});
        program->start();
        ASSERT_TRUE(program->waitForStarted(10000));
        QList<QByteArray> pids;
        for (int step = 0; step < 500 && pids.size() < 3; ++step) {
            QTest::qWait(20);
            QFile file(pidFile);
            if (file.open(QIODevice::ReadOnly)) pids = file.readAll().trimmed().split(' ');
        }
        ASSERT_EQ(pids.size(), 3) << strsignal(signal) << "\n"
                                  << home.journal().join(u'\n').toStdString();
        ::kill(pid_t(program->processId()), signal);
        program->waitForFinished(10000);
        for (const QByteArray& pid : pids)
            EXPECT_TRUE(goneSoon(pid.toInt())) << strsignal(signal) << " " << pid.toStdString();
        RealProgramHome::kill(*program);
    }
}
