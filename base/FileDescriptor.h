#pragma once

#include <unistd.h>

namespace ombrexa {

// An open file descriptor, owned: closed when the owner goes. close() closes it
// now and says whether the data may not have reached the file.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd = -1) noexcept : fd(fd) {}
    ~FileDescriptor() {
        if (fd >= 0) ::close(fd);
    }
    FileDescriptor(FileDescriptor&& other) noexcept : fd(other.fd) { other.fd = -1; }
    FileDescriptor& operator=(FileDescriptor&&) = delete;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const noexcept { return fd; }
    bool close() noexcept {
        const int old = fd;
        fd = -1;
        return old < 0 || ::close(old) == 0;
    }

  private:
    int fd;
};

} // namespace ombrexa
