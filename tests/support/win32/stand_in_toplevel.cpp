// The stand-in toplevel of the Windows tests: a console program that shows what
// the process layer must do with a real Windows child. The behaviour is chosen by
// the first argument:
//   echo        "# " prompt; each line ending with ";;" is answered "- : ok\n# "; a
//               line "loop;;" loops until Ctrl+Break, then answers "Interrupted.\n# "
//   flood N     writes N bytes ('x'), then "\n# ", then answers as echo does
//   count       reads its input to the end, then writes how many bytes came
//   grandchild  starts itself as "sleep", writes that child's process id and a line
//               feed, then sleeps
//   sleep       sleeps
//   exit N      writes "bye\n" and exits with code N
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

namespace {

std::atomic<bool> broken{false};

// Ctrl+Break, or Ctrl+C where the console carries no Ctrl+Break, as a toplevel
// takes them.
BOOL WINAPI onControl(DWORD event) {
    if (event != CTRL_BREAK_EVENT && event != CTRL_C_EVENT) return FALSE;
    broken = true;
    return TRUE;
}

void say(const std::string& text) {
    std::cout << text << std::flush;
}

bool endsPhrase(std::string line) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\t'))
        line.pop_back();
    return line.size() >= 2 && line.compare(line.size() - 2, 2, ";;") == 0;
}

int echo() {
    say("# ");
    for (std::string line; std::getline(std::cin, line);) {
        if (!endsPhrase(line)) continue;
        if (line.rfind("loop;;", 0) == 0) {
            broken = false;
            while (!broken)
                Sleep(5);
            say("Interrupted.\n# ");
            continue;
        }
        say("- : ok\n# ");
    }
    return 0;
}

int flood(long count) {
    const std::string block(4096, 'x');
    for (long left = count; left > 0; left -= long(block.size()))
        std::cout.write(block.data(), std::streamsize(left < long(block.size()) ? left : block.size()));
    say("\n");
    return echo();
}

int count() {
    long total = 0;
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0;)
        total += long(n);
    say(std::to_string(total) + "\n");
    return 0;
}

int grandchild() {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring line = L"\"" + std::wstring(self) + L"\" sleep";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(self, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &started))
        return 2;
    say(std::to_string(started.dwProcessId) + "\n");
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    Sleep(INFINITE);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // A new process group starts with Ctrl+C ignored; a toplevel hears it.
    SetConsoleCtrlHandler(nullptr, FALSE);
    SetConsoleCtrlHandler(onControl, TRUE);
    // Bytes as they are: no "\r\n" for "\n" either way.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    const std::string mode = argc > 1 ? argv[1] : "echo";
    if (mode == "flood") return flood(argc > 2 ? std::atol(argv[2]) : 1 << 20);
    if (mode == "count") return count();
    if (mode == "grandchild") return grandchild();
    if (mode == "sleep") {
        Sleep(INFINITE);
        return 0;
    }
    if (mode == "exit") {
        say("bye\n");
        return argc > 2 ? std::atoi(argv[2]) : 0;
    }
    return echo();
}
