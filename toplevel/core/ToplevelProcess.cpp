/*
 * Gives the record its ownership: each pipe end closes its descriptor once, moves hand the child
 * and the pipes over and leave the source empty, and both destruction and a launch end the child
 * through terminateGroup before closing the pipes.
 */
#include "toplevel/core/ToplevelProcess.h"

#include <unistd.h>

#include <cstdio>
#include <utility>

// What the record is on every system; starting, watching and ending the child is
// the system's own (posix/, win32/).

namespace ombrexa {

// The source is left with -1, so only one owner ever closes the descriptor.
PipeEnd::PipeEnd(PipeEnd&& other) noexcept : fd(std::exchange(other.fd, -1)) {}

PipeEnd& PipeEnd::operator=(PipeEnd&& other) noexcept {
    // reset closes the descriptor held before taking the other's.
    if (this != &other) reset(std::exchange(other.fd, -1));
    return *this;
}

void PipeEnd::reset(int newFd) noexcept {
    if (fd >= 0) close(fd);
    fd = newFd;
}

ToplevelProcess::ToplevelProcess() : readBuffer(readBufferSize) {}

ToplevelProcess::~ToplevelProcess() {
    release();
}

// The source keeps pid 0 and zero handles, so it holds no process afterwards.
ToplevelProcess::ToplevelProcess(ToplevelProcess&& other) noexcept
    : workingFolder(std::move(other.workingFolder)), markerPath(std::move(other.markerPath)),
      readBuffer(std::move(other.readBuffer)), pendingOutput(std::move(other.pendingOutput)),
      stdinWrite(std::move(other.stdinWrite)), stdoutRead(std::move(other.stdoutRead)),
      pid(std::exchange(other.pid, 0)), pgid(std::exchange(other.pgid, 0)),
      toplevelPid(std::exchange(other.toplevelPid, 0)), exitCode(std::exchange(other.exitCode, 0)),
      outgoing(std::move(other.outgoing)), processHandle(std::exchange(other.processHandle, 0)),
      jobHandle(std::exchange(other.jobHandle, 0)) {}

ToplevelProcess& ToplevelProcess::operator=(ToplevelProcess&& other) noexcept {
    if (this == &other) return *this;
    // The child held is ended and reaped before another is taken over.
    release();
    workingFolder = std::move(other.workingFolder);
    markerPath = std::move(other.markerPath);
    readBuffer = std::move(other.readBuffer);
    pendingOutput = std::move(other.pendingOutput);
    stdinWrite = std::move(other.stdinWrite);
    stdoutRead = std::move(other.stdoutRead);
    pid = std::exchange(other.pid, 0);
    pgid = std::exchange(other.pgid, 0);
    toplevelPid = std::exchange(other.toplevelPid, 0);
    exitCode = std::exchange(other.exitCode, 0);
    outgoing = std::move(other.outgoing);
    processHandle = std::exchange(other.processHandle, 0);
    jobHandle = std::exchange(other.jobHandle, 0);
    return *this;
}

void ToplevelProcess::release() noexcept {
    // terminateGroup leaves the pipes open, so they are closed here after it.
    terminateGroup(*this);
    stdinWrite.reset();
    stdoutRead.reset();
}

void clearForLaunch(ToplevelProcess& process) {
    terminateGroup(process);
    process.stdinWrite.reset();
    process.stdoutRead.reset();
    // Bytes and a marker left from the last child must not reach or name the next one.
    process.outgoing.clear();
    process.pendingOutput.clear();
    process.markerPath.clear();
    process.exitCode = 0;
}

void createMarker(ToplevelProcess& process, const std::string& cygwinRoot) {
    if (cygwinRoot.empty()) {
        process.markerPath.clear();
        return;
    }
    // Example: root R and pid 1234 give R/1234; opening for writing creates the file, or empties
    // one left over, and it is closed at once.
    process.markerPath = cygwinRoot + "/" + std::to_string(process.pid);
    if (std::FILE* file = std::fopen(process.markerPath.c_str(), "wb")) std::fclose(file);
}

} // namespace ombrexa
