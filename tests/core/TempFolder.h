#pragma once

// A folder of a test's own under the system's temporary folder.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

// Emptied when made and removed afterwards; named after the kind of test, the
// process and the name given, so that tests running side by side never meet.
struct TempFolder {
    std::filesystem::path path;
    TempFolder(const std::string& kind, const std::string& name)
        : path(std::filesystem::temp_directory_path() /
               ("ombrexa-" + kind + "-" + std::to_string(getpid()) + "-" + name)) {
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~TempFolder() {
        std::error_code error;
        std::filesystem::remove_all(path, error);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::string operator/(const std::string& name) const { return (path / name).string(); }
};

// Writes the bytes at path, making the folders on the way.
inline void writeBytes(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}
