#pragma once

#include "ControlKinds.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>
#include <string>

// Document windows use the control of the run, chosen once by OMBREXA_EDITOR:
// the other control's case runs in a child run of this same program. True when
// the case is to run here; false when a child ran it (its outcome checked) or
// the Scintilla plugin is missing.
inline bool runsOnControlHere(const ControlKind& kind) {
    const bool scintilla = std::string(kind.name) == "Scintilla";
    if (scintilla == usesScintilla()) return true;
    if (scintilla && !createScintillaControl(nullptr)) return false;
    EXPECT_FALSE(qEnvironmentVariableIsSet("OMBREXA_CHILD_RUN"));
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({QStringLiteral("--gtest_filter=%1.%2")
                            .arg(QLatin1String(test->test_suite_name()),
                                 QLatin1String(test->name()))});
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("OMBREXA_CHILD_RUN"), QStringLiteral("1"));
    if (scintilla)
        env.remove(QStringLiteral("OMBREXA_EDITOR"));
    else
        env.insert(QStringLiteral("OMBREXA_EDITOR"), QStringLiteral("textedit"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start();
    EXPECT_TRUE(child.waitForFinished(120000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    return false;
}
