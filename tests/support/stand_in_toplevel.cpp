// A stand-in toplevel for the tests: shows what a real one cannot be made to do on
// demand. The behaviour is chosen by the first argument:
//   echo             "# " prompt; each phrase ending with ";;" is answered "- : ok\n# "
//   defines [camllight]  "# " prompt; "let NAME = VALUE;;" is answered as OCaml
//                    answers a definition, "val NAME : TYPE = VALUE" (TYPE: int for
//                    digits, string for a quoted text, int -> int otherwise, then the
//                    value "<fun>"); with "camllight", as Caml Light does, without
//                    "val" and with the prompt "#"
//   die-mid-answer   prompt, then half an answer to the first input and exit 3
//   silent           reads its input to the end, never writes
//   unbound          "# " prompt; each phrase is answered as OCaml answers it: two
//                    spaces of continuation prompt a line after the first, then an error on the word
//                    before its ";;" (the line counted from the phrase's first line),
//                    with a hint line after the message, then "# "
//   flood            writes "x" without end
//   slow MS          "# " prompt; each phrase ending with ";;" is answered "calcul\n" at
//                    once, then "- : ok\n# " MS milliseconds later: a long computation
//   banner-exit N    writes a banner, exits with code N
//   where            writes its working folder, then the value of OMBREXA_PROBE
//   grandchild       starts a child that sleeps, writes that child's pid, then sleeps
//   escapes          starts a child that calls setsid and sleeps, and a daemon (setsid,
//                    then a second fork whose parent exits); writes "<child> <daemon>\n",
//                    then answers as echo does; with a file name, also appends
//                    "<its own pid> <child> <daemon>\n" to that file
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

namespace {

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
    for (std::string line; std::getline(std::cin, line);)
        if (endsPhrase(line)) say("- : ok\n# ");
    return 0;
}

int defines(bool camlLight) {
    const std::string prompt = camlLight ? "#" : "# ";
    say(prompt);
    for (std::string line; std::getline(std::cin, line);) {
        if (!endsPhrase(line)) continue;
        const std::size_t let = line.find("let ");
        const std::size_t equals = line.find(" = ");
        if (let == std::string::npos || equals == std::string::npos) {
            say("- : ok\n" + prompt);
            continue;
        }
        const std::string name = line.substr(let + 4, equals - let - 4);
        std::string value = line.substr(equals + 3, line.rfind(";;") - equals - 3);
        std::string type = "int -> int";
        if (!value.empty() && std::isdigit(static_cast<unsigned char>(value[0])))
            type = "int";
        else if (!value.empty() && value[0] == '"')
            type = "string";
        else
            value = "<fun>";
        say((camlLight ? "" : "val ") + name + " : " + type + " = " + value + "\n" + prompt);
    }
    return 0;
}

int unbound() {
    say("# ");
    int line = 0;
    for (std::string text; std::getline(std::cin, text);) {
        ++line;
        if (!endsPhrase(text)) continue;
        const std::size_t end = text.rfind(";;");
        std::size_t start = end;
        while (start > 0 && std::isalnum(static_cast<unsigned char>(text[start - 1])))
            --start;
        const std::string number = std::to_string(line);
        say(std::string(2 * std::size_t(line - 1), ' ') + "Line " + number + ", characters " + std::to_string(start) + "-" +
            std::to_string(end) + ":\n" + number + " | " + text + "\n" +
            std::string(number.size() + 3 + start, ' ') + std::string(end - start, '^') +
            "\nError: Unbound value " + text.substr(start, end - start) +
            "\nHint: Did you mean length?\n# ");
        line = 0;
    }
    return 0;
}

int slow(int milliseconds) {
    say("# ");
    for (std::string line; std::getline(std::cin, line);) {
        if (!endsPhrase(line)) continue;
        say("calcul\n");
        usleep(useconds_t(milliseconds) * 1000);
        say("- : ok\n# ");
    }
    return 0;
}

int dieMidAnswer() {
    say("# ");
    std::string line;
    std::getline(std::cin, line);
    say("- : in");
    return 3;
}

int silent() {
    char buffer[4096];
    while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {
    }
    return 0;
}

int flood() {
    char buffer[1024];
    std::memset(buffer, 'x', sizeof buffer);
    for (;;)
        if (std::fwrite(buffer, 1, sizeof buffer, stdout) == 0) return 1;
}

int where() {
    char folder[4096];
    const char* probe = std::getenv("OMBREXA_PROBE");
    say(std::string(getcwd(folder, sizeof folder) ? folder : "?") + "\n" + (probe ? probe : "") +
        "\n");
    return 0;
}

int grandchild() {
    const pid_t child = fork();
    if (child == 0) {
        for (;;)
            pause();
    }
    say(std::to_string(child) + "\n");
    for (;;)
        pause();
}

int escapes(const char* pidFile) {
    const pid_t attached = fork();
    if (attached == 0) {
        setsid();
        for (;;)
            pause();
    }
    int channel[2];
    if (pipe(channel) != 0) return 1;
    const pid_t first = fork();
    if (first == 0) {
        setsid();
        const pid_t daemon = fork();
        if (daemon == 0) {
            for (;;)
                pause();
        }
        const ssize_t written = write(channel[1], &daemon, sizeof daemon);
        _exit(written == sizeof daemon ? 0 : 1);
    }
    pid_t daemon = 0;
    if (read(channel[0], &daemon, sizeof daemon) != sizeof daemon) return 1;
    say(std::to_string(attached) + " " + std::to_string(daemon) + "\n");
    if (pidFile) {
        if (std::FILE* file = std::fopen(pidFile, "a")) {
            std::fprintf(file, "%d %d %d\n", int(getpid()), int(attached), int(daemon));
            std::fclose(file);
        }
    }
    return echo();
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "echo";
    if (mode == "echo") return echo();
    if (mode == "defines") return defines(argc > 2 && std::string(argv[2]) == "camllight");
    if (mode == "die-mid-answer") return dieMidAnswer();
    if (mode == "silent") return silent();
    if (mode == "unbound") return unbound();
    if (mode == "flood") return flood();
    if (mode == "slow") return slow(argc > 2 ? std::atoi(argv[2]) : 1000);
    if (mode == "where") return where();
    if (mode == "grandchild") return grandchild();
    if (mode == "escapes") return escapes(argc > 2 ? argv[2] : nullptr);
    if (mode == "banner-exit") {
        say("Stand-in toplevel\n");
        return argc > 2 ? std::atoi(argv[2]) : 0;
    }
    std::cerr << "unknown mode " << mode << "\n";
    return 2;
}
