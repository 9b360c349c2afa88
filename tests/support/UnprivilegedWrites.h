// Places a user may or may not write to, checked with the kernel's own rules.
// Root is refused nothing, so the writes run as "ombrexa-test", a user made
// for them; the command line and the window's save go through the same cases.

#pragma once

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

struct TestUser {
    uid_t uid;
    gid_t gid;
};

// "ombrexa-test", made when missing. Empty, with the reason in why, when
// the tests cannot switch users.
inline std::optional<TestUser> unprivilegedUser(std::string& why) {
    if (::geteuid() != 0) {
        why = "needs root, to become the user ombrexa-test and to give a file to another owner";
        return std::nullopt;
    }
    // The test programs run side by side and may both make the user: useradd
    // then fails on the lock of the other, which has made it a moment later.
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (const passwd* user = ::getpwnam("ombrexa-test"))
            return TestUser{user->pw_uid, user->pw_gid};
        if (attempt % 10 == 0) {
            [[maybe_unused]] const int status =
                std::system("useradd --system --user-group --no-create-home --home-dir "
                            "/nonexistent --shell /usr/sbin/nologin ombrexa-test >/dev/null 2>&1");
        }
        ::usleep(100000);
    }
    why = "the user ombrexa-test could not be made (useradd)";
    return std::nullopt;
}

// Runs work in a child process that has become user; its answer, or -1000
// when the child could not become the user or did not answer.
inline int runAsUser(const TestUser& user, const std::function<int()>& work) {
    int ends[2];
    if (::pipe(ends) != 0) return -1000;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(user.gid) != 0 || ::setuid(user.uid) != 0)
            ::_exit(1);
        const int answer = work();
        [[maybe_unused]] const ssize_t written = ::write(ends[1], &answer, sizeof answer);
        ::_exit(0);
    }
    ::close(ends[1]);
    int answer = -1000;
    if (child < 0 || ::read(ends[0], &answer, sizeof answer) != sizeof answer) answer = -1000;
    ::close(ends[0]);
    if (child > 0) ::waitpid(child, nullptr, 0);
    return answer;
}

namespace unprivileged {

namespace fs = std::filesystem;

// What every case's file holds before the write: a phrase to indent, and a
// source to export.
inline const std::string oldText = "let x =\n1;;\n";

inline void makeFolder(const fs::path& folder, uid_t uid, gid_t gid) {
    fs::create_directory(folder);
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    ASSERT_EQ(::chown(folder.c_str(), uid, gid), 0);
}

inline void putFile(const fs::path& path, mode_t mode, uid_t uid, gid_t gid) {
    std::ofstream(path, std::ios::binary) << oldText;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    ASSERT_EQ(::chown(path.c_str(), uid, gid), 0);
}

// One place to write to, laid out by root in a folder of its own.
struct WriteCase {
    const char* what;
    // What the write must fail with (an errno value), 0 when it must succeed.
    int error;
    // Makes folder and what is in it; answers the path the user writes to.
    fs::path (*layOut)(const fs::path& folder, const TestUser& user);
};

inline const std::vector<WriteCase>& writeCases() {
    static const std::vector<WriteCase> cases{
        {"a read-only file", EACCES,
         [](const fs::path& folder, const TestUser& user) {
             makeFolder(folder, user.uid, user.gid);
             putFile(folder / "f.ml", 0444, user.uid, user.gid);
             return folder / "f.ml";
         }},
        {"a symbolic link to a file", 0,
         [](const fs::path& folder, const TestUser& user) {
             makeFolder(folder, user.uid, user.gid);
             putFile(folder / "real.ml", 0640, user.uid, user.gid);
             fs::create_symlink("real.ml", folder / "f.ml");
             EXPECT_EQ(::lchown((folder / "f.ml").c_str(), user.uid, user.gid), 0);
             return folder / "f.ml";
         }},
        {"another user's 0666 file in a shared folder", 0,
         [](const fs::path& folder, const TestUser&) {
             makeFolder(folder, 0, 0);
             EXPECT_EQ(::chmod(folder.c_str(), 0777), 0);
             putFile(folder / "f.ml", 0666, 0, 0);
             return folder / "f.ml";
         }},
        {"a folder the user may not write", EACCES,
         [](const fs::path& folder, const TestUser& user) {
             makeFolder(folder, user.uid, user.gid);
             putFile(folder / "f.ml", 0644, user.uid, user.gid);
             EXPECT_EQ(::chmod(folder.c_str(), 0555), 0);
             return folder / "f.ml";
         }},
    };
    return cases;
}

// What a write may change: the file the path leads to (its bytes, owner and
// mode), whether the path is a link, and the names in the folder.
struct Scene {
    std::string bytes;
    uid_t uid = 0;
    gid_t gid = 0;
    mode_t mode = 0;
    bool link = false;
    std::vector<std::string> names;
};

inline Scene sceneOf(const fs::path& path) {
    Scene scene;
    std::ifstream in(path, std::ios::binary);
    scene.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        scene.uid = info.st_uid;
        scene.gid = info.st_gid;
        scene.mode = info.st_mode & 07777;
    }
    scene.link = fs::is_symlink(path);
    for (const auto& entry : fs::directory_iterator(path.parent_path()))
        scene.names.push_back(entry.path().filename().string());
    std::sort(scene.names.begin(), scene.names.end());
    return scene;
}

// A refused write changed nothing; an accepted one changed the bytes only.
inline void expectOutcome(const WriteCase& c, const Scene& before, const Scene& after,
                          const std::string& newBytes) {
    EXPECT_EQ(after.bytes, c.error == 0 ? newBytes : before.bytes);
    EXPECT_EQ(after.uid, before.uid) << "owner";
    EXPECT_EQ(after.gid, before.gid) << "group";
    EXPECT_EQ(after.mode, before.mode) << std::oct << "mode " << after.mode;
    EXPECT_EQ(after.link, before.link) << "a link stays a link";
    EXPECT_EQ(after.names, before.names) << "nothing left beside the file";
}

} // namespace unprivileged
