// The real executable's end, however it comes: its toplevels and everything they
// started end with it, and the text typed and not saved is offered back at the
// next start.

#include "RealProgram.h"
#include "tests/support/ProcessGone.h"

#include "document/core/RecoveryCopy.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <string.h>

#include <string_view>
#include <utility>
#include <vector>

using namespace ombrexa;

namespace {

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

// The program started on a source file, with the pids the stand-in toplevel
// noted: its own, the process it left in its group and the one it set apart.
QList<QByteArray> startAndReadPids(QProcess& program, const QString& pidFile) {
    program.start();
    if (!program.waitForStarted(10000)) return {};
    QList<QByteArray> pids;
    for (int step = 0; step < 500 && pids.size() < 3; ++step) {
        QTest::qWait(20);
        QFile file(pidFile);
        if (file.open(QIODevice::ReadOnly)) pids = file.readAll().trimmed().split(' ');
    }
    return pids;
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
        const QList<QByteArray> pids = startAndReadPids(*program, pidFile);
        ASSERT_EQ(pids.size(), 3) << strsignal(signal) << "\n"
                                  << home.journal().join(u'\n').toStdString();
        ::kill(pid_t(program->processId()), signal);
        program->waitForFinished(10000);
        for (const QByteArray& pid : pids)
            EXPECT_TRUE(goneSoon(pid.toInt())) << strsignal(signal) << " " << pid.toStdString();
        RealProgramHome::kill(*program);
    }
}

// The parent of a process, from /proc (0 when it has gone).
pid_t parentOf(pid_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return 0;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 1 ? pid_t(fields[1].toInt()) : 0;
}

// A guardian killed on its own hands what it collected to the program, not to
// init: the processes that left the toplevel's group still end when the program
// quits.
TEST(RealProgram, WhatAKilledGuardianLeftEndsWhenTheProgramQuits) {
    RealProgramHome home(false);
    const QString pidFile = home.path(QStringLiteral("out/pids"));
    installStandInToplevels(home, pidFile);
    auto program = home.program({home.writeSource(QStringLiteral("a.ml"), "let a = 1;;\n")});
    const QList<QByteArray> pids = startAndReadPids(*program, pidFile);
    ASSERT_EQ(pids.size(), 3) << home.journal().join(u'\n').toStdString();
    const pid_t toplevel = pids[0].toInt();
    const pid_t guardian = parentOf(toplevel);
    ASSERT_GT(guardian, 0);
    ASSERT_NE(guardian, pid_t(program->processId()));
    ::kill(guardian, SIGKILL);
    // The orphans come to the program once the guardian has gone.
    const pid_t escaped = pids[1].toInt();
    for (int step = 0; step < 500 && parentOf(escaped) != pid_t(program->processId()); ++step)
        QTest::qWait(20);
    EXPECT_EQ(parentOf(escaped), pid_t(program->processId()));

    ::kill(pid_t(program->processId()), SIGTERM);
    EXPECT_TRUE(program->waitForFinished(10000));
    for (const QByteArray& pid : pids.mid(1))
        EXPECT_TRUE(goneSoon(pid.toInt())) << pid.toStdString();
    for (const QByteArray& pid : pids)
        ::kill(pid.toInt(), SIGKILL);
    RealProgramHome::kill(*program);
}

namespace {

// The recovery copies the program left in its state folder; the temporary
// of a copy being written is no copy yet.
std::vector<RecoveryCopy> copiesLeft(const RealProgramHome& home) {
    std::vector<RecoveryCopy> copies;
    const QString folder = home.recovery();
    for (const QString& name : QDir(folder).entryList({QStringLiteral("*.recup")}, QDir::Files)) {
        QFile file(folder + name);
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QByteArray bytes = file.readAll();
        if (auto copy = decodeRecoveryCopy(std::string_view(bytes.constData(), bytes.size())))
            copies.push_back(*copy);
    }
    return copies;
}

bool holds(const RecoveryCopy& copy, std::u16string_view text) {
    return copy.text.find(text) != std::u16string::npos;
}

// The program, which types keys into the window of its first file.
std::unique_ptr<QProcess> typing(const RealProgramHome& home, const QStringList& arguments,
                                 const QString& keys) {
    auto program = home.program(arguments);
    QProcessEnvironment env = program->processEnvironment();
    env.insert(QStringLiteral("OMBREXA_TEST_KEYS"), keys);
    program->setProcessEnvironment(env);
    return program;
}

} // namespace

// Text typed and not saved survives a kill -9: the next start offers it back,
// "Tout récupérer" opens it under its file's name; a start after that that
// discards it deletes it.
TEST(RealProgram, TextTypedBeforeAKillIsOfferedBackAtTheNextStart) {
    RealProgramHome home(false);
    const QString source = home.writeSource(QStringLiteral("a.ml"), "let a = 1;;\n");
    const std::u16string typed = u"let recovered = 42;;";

    auto first = typing(home, {source}, QString::fromStdU16String(typed));
    first->start();
    ASSERT_TRUE(first->waitForStarted(10000));
    ASSERT_TRUE(home.waitForJournal(QStringLiteral("touches: tapées")));
    std::vector<RecoveryCopy> copies;
    for (int step = 0; step < 750 && copies.empty(); ++step) {
        QTest::qWait(20);
        copies = copiesLeft(home);
    }
    ::kill(pid_t(first->processId()), SIGKILL);
    first->waitForFinished(10000);
    ASSERT_EQ(copies.size(), 1u) << home.journal().join(u'\n').toStdString();
    EXPECT_TRUE(holds(copies[0], typed));

    auto second = home.program({}, QStringLiteral("tout"));
    second->start();
    ASSERT_TRUE(second->waitForStarted(10000));
    EXPECT_TRUE(home.waitForJournal(QStringLiteral("copie proposée: ") + source))
        << home.journal().join(u'\n').toStdString();
    EXPECT_TRUE(home.waitForJournal(QStringLiteral("récupération: 1 copie(s) -> tout")));
    EXPECT_TRUE(home.waitForJournal(QStringLiteral("fenêtre: a.ml*")))
        << "the window of the text taken back, modified";
    // The text is back in a window: ended now, the program keeps it again.
    ::kill(pid_t(second->processId()), SIGTERM);
    EXPECT_TRUE(second->waitForFinished(10000));
    copies = copiesLeft(home);
    ASSERT_EQ(copies.size(), 1u) << "the copy taken back is the window's own now";
    EXPECT_EQ(copies[0].path, source.toStdString());
    EXPECT_TRUE(holds(copies[0], typed));
    EXPECT_TRUE(holds(copies[0], u"let a = 1;;"));

    auto third = home.program({}, QStringLiteral("supprimer:1"));
    third->start();
    ASSERT_TRUE(third->waitForStarted(10000));
    EXPECT_TRUE(home.waitForJournal(QStringLiteral("récupération: 1 copie(s) -> supprimer:1")));
    for (int step = 0; step < 250 && !copiesLeft(home).empty(); ++step)
        QTest::qWait(20);
    EXPECT_TRUE(copiesLeft(home).empty());
    RealProgramHome::kill(*third);
}

// SIGTERM, SIGHUP and SIGINT end the program at once with the copies written,
// without waiting for the usual pause after the typing.
TEST(RealProgram, EndingSignalsWriteTheCopiesAtOnce) {
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        RealProgramHome home(false);
        const QString source = home.writeSource(QStringLiteral("b.ml"), "let b = 1;;\n");
        auto program = typing(home, {source}, QStringLiteral("let kept = 7;;"));
        program->start();
        ASSERT_TRUE(program->waitForStarted(10000));
        ASSERT_TRUE(home.waitForJournal(QStringLiteral("touches: tapées"))) << strsignal(signal);
        ::kill(pid_t(program->processId()), signal);
        EXPECT_TRUE(program->waitForFinished(10000)) << strsignal(signal);
        EXPECT_EQ(program->exitStatus(), QProcess::NormalExit) << strsignal(signal);
        const std::vector<RecoveryCopy> copies = copiesLeft(home);
        ASSERT_EQ(copies.size(), 1u) << strsignal(signal);
        EXPECT_EQ(copies[0].path, source.toStdString());
        EXPECT_TRUE(holds(copies[0], u"let kept = 7;;")) << strsignal(signal);
        RealProgramHome::kill(*program);
    }
}
