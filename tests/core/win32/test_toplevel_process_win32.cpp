// The Windows process layer with a real Windows child: the stand-in toplevel built
// for Windows, started, fed, interrupted and ended through the same calls the
// document window makes.
#include "toplevel/core/ToplevelProcess.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <string>

using namespace ombrexa;

namespace {

std::string standIn() {
    return programFolder() + "\\stand_in_toplevel.exe";
}

ToplevelProcess started(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), standIn());
    ToplevelProcess process;
    LaunchCommand command;
    command.argv = arguments;
    EXPECT_TRUE(launch(process, command)) << standIn();
    return process;
}

// Everything the child writes until text ends what came, or ten seconds pass.
std::string readUntil(ToplevelProcess& process, const std::string& end) {
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    char buffer[ToplevelProcess::readBufferSize];
    while (!got.ends_with(end) && std::chrono::steady_clock::now() < deadline) {
        const long n = readAvailable(process, buffer, sizeof buffer);
        if (n > 0)
            got.append(buffer, std::size_t(n));
        else
            Sleep(2);
    }
    return got;
}

bool endsWithin(HANDLE process, DWORD ms) {
    return WaitForSingleObject(process, ms) == WAIT_OBJECT_0;
}

} // namespace

TEST(WindowsToplevel, PhrasesGoInAndAnswersComeBack) {
    ToplevelProcess process = started({"echo"});
    EXPECT_EQ(readUntil(process, "# "), "# ");
    EXPECT_TRUE(isRunning(process));
    EXPECT_EQ(process.exitCode, ToplevelProcess::stillActive);
    EXPECT_NE(process.pid, GetCurrentProcessId());
    for (const char* phrase : {"let x = 1;;\n", "x + 1;;\n"}) {
        ASSERT_TRUE(writeToChild(process, phrase));
        EXPECT_EQ(readUntil(process, "# "), "- : ok\n# ") << phrase;
    }
    // Nothing waiting: a read answers at once, with nothing.
    char buffer[16];
    EXPECT_EQ(bytesAvailable(process), 0u);
    EXPECT_EQ(readAvailable(process, buffer, sizeof buffer), 0);
}

TEST(WindowsToplevel, FloodsEitherWayNeverBlockTheProgram) {
    // Out: a megabyte through an 8 KiB pipe, read a buffer at a time.
    ToplevelProcess out = started({"flood", "1000000"});
    const std::string flood = readUntil(out, "\n# ");
    EXPECT_EQ(flood.size(), 1000000u + 3);
    EXPECT_EQ(flood.find_first_not_of('x'), 1000000u);

    // In: a megabyte the pipe cannot take at once is kept, then goes out as the
    // child reads it, a flush at a time.
    ToplevelProcess in = started({"count"});
    const std::string bytes(1u << 20, 'y');
    ASSERT_TRUE(writeToChild(in, bytes));
    // A write that waited for the child would have left nothing behind.
    EXPECT_FALSE(in.outgoing.empty());
    for (int turn = 0; turn < 20000 && !flushPending(in); ++turn)
        Sleep(1);
    EXPECT_TRUE(in.outgoing.empty());
    in.stdinWrite.reset();
    EXPECT_EQ(readUntil(in, "\n"), std::to_string(bytes.size()) + "\n");
}

TEST(WindowsToplevel, CtrlBreakInterruptsTheToplevelAloneAndItAnswersAgain) {
    ToplevelProcess process = started({"echo"});
    ASSERT_EQ(readUntil(process, "# "), "# ");
    ASSERT_TRUE(writeToChild(process, "loop;;\n"));
    Sleep(200);
    char buffer[64];
    EXPECT_EQ(readAvailable(process, buffer, sizeof buffer), 0) << "the loop answered";
    ASSERT_TRUE(interruptGroup(process));
    EXPECT_EQ(readUntil(process, "# "), "Interrupted.\n# ");
    ASSERT_TRUE(writeToChild(process, "1;;\n"));
    EXPECT_EQ(readUntil(process, "# "), "- : ok\n# ");
    EXPECT_TRUE(isRunning(process));
}

TEST(WindowsToplevel, WhatTheToplevelStartedEndsWithIt) {
    // Ended by the record, or ending on its own: its child goes the same way.
    for (const bool byTheRecord : {true, false}) {
        SCOPED_TRACE(byTheRecord ? "terminated" : "ended on its own");
        ToplevelProcess process = started({"grandchild"});
        const std::string line = readUntil(process, "\n");
        const DWORD grandchild = DWORD(std::stoul(line));
        const HANDLE watched = OpenProcess(SYNCHRONIZE, FALSE, grandchild);
        ASSERT_NE(watched, nullptr) << line;
        EXPECT_FALSE(endsWithin(watched, 100));
        if (byTheRecord) {
            terminateGroup(process);
            EXPECT_FALSE(process.holdsProcess());
            EXPECT_EQ(process.exitCode, 0u);
        } else {
            TerminateProcess(reinterpret_cast<HANDLE>(process.processHandle), 7);
            for (int turn = 0; turn < 500 && isRunning(process); ++turn)
                Sleep(10);
            EXPECT_EQ(process.exitCode, 7u);
        }
        EXPECT_TRUE(endsWithin(watched, 5000));
        CloseHandle(watched);
    }
}

TEST(WindowsToplevel, EndsAreReportedAndFailedStartsHoldNothing) {
    ToplevelProcess process = started({"exit", "3"});
    EXPECT_EQ(readUntil(process, "bye\n"), "bye\n");
    for (int turn = 0; turn < 500 && isRunning(process); ++turn)
        Sleep(10);
    EXPECT_EQ(process.exitCode, 3u);
    EXPECT_TRUE(process.holdsProcess());
    // Its input is gone: a write fails and is not kept.
    EXPECT_FALSE(writeToChild(process, std::string(100000, 'z')));
    EXPECT_TRUE(process.outgoing.empty());
    terminateGroup(process);
    EXPECT_FALSE(isRunning(process));
    EXPECT_EQ(process.exitCode, 0u);

    ToplevelProcess missing;
    LaunchCommand command;
    command.argv = {programFolder() + "\\no-such-toplevel.exe"};
    EXPECT_FALSE(launch(missing, command));
    EXPECT_FALSE(missing.holdsProcess());
    EXPECT_FALSE(missing.stdoutRead.valid());
    command.argv.clear();
    EXPECT_FALSE(launch(missing, command));
}

TEST(WindowsToplevel, TheRecordMovesWithItsChild) {
    ToplevelProcess process = started({"echo"});
    ASSERT_TRUE(isRunning(process));
    // The record moves with its child; the one moved from holds nothing.
    ToplevelProcess moved = std::move(process);
    EXPECT_FALSE(process.holdsProcess());
    EXPECT_EQ(process.processHandle, 0);
    ASSERT_TRUE(writeToChild(moved, "1;;\n"));
    EXPECT_EQ(readUntil(moved, "- : ok\n# "), "# - : ok\n# ");
}
