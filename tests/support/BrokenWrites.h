// The ways a safe write can fail on the way, each set up by breaking one call
// of the write's seam: the tests of the write itself and of the window's save
// go through the same cases.

#pragma once

#include "base/SafeWrite.h"

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <vector>

struct WriteFailure {
    const char* name;
    void (*breakCall)(ombrexa::WriteCalls&);
};

inline const std::vector<WriteFailure>& writeFailures() {
    using ombrexa::WriteCalls;
    static const std::vector<WriteFailure> failures{
        {"write fails halfway",
         [](WriteCalls& calls) {
             calls.write = [](int fd, const void* data, std::size_t size) -> ssize_t {
                 if (size > 1) return ::write(fd, data, size / 2);
                 errno = ENOSPC;
                 return -1;
             };
         }},
        {"fsync fails",
         [](WriteCalls& calls) {
             calls.fsync = [](int) {
                 errno = EIO;
                 return -1;
             };
         }},
        {"rename fails",
         [](WriteCalls& calls) {
             calls.rename = [](const char*, const char*) {
                 errno = EXDEV;
                 return -1;
             };
         }},
    };
    return failures;
}
