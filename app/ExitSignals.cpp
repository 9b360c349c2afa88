/*
 * Turns asynchronous termination signals into a Qt signal through a nonblocking socket pair. The
 * handler writes one byte per signal to one end, a QSocketNotifier watches the other end, and
 * readSignals emits received from the event loop. The sockets, saved actions and installed flags
 * are file-scope state. If socketpair fails, no handler is installed at all.
 */
#include "app/ExitSignals.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>

namespace ombrexa {

namespace {

constexpr int watched[] = {SIGTERM, SIGHUP, SIGINT};
int sockets[2] = {-1, -1};
// Indexed like watched; installed marks which entries the destructor must restore.
struct sigaction previous[sizeof watched / sizeof watched[0]];
bool installed[sizeof watched / sizeof watched[0]];

void onSignal(int signal) {
    // The write may change errno under code the signal interrupted, so errno is put back
    // afterwards.
    const int saved = errno;
    const char number = static_cast<char>(signal);
    // A full socket already holds a request to end: one is enough.
    [[maybe_unused]] const ssize_t n = ::write(sockets[1], &number, 1);
    errno = saved;
}

} // namespace

ExitSignals::ExitSignals() {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, sockets) != 0) return;
    notifier = std::make_unique<QSocketNotifier>(sockets[0], QSocketNotifier::Read);
    connect(notifier.get(), &QSocketNotifier::activated, this, &ExitSignals::readSignals);
    for (std::size_t i = 0; i < std::size(watched); ++i) {
        struct sigaction current {};
        if (::sigaction(watched[i], nullptr, &current) != 0 || current.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = onSignal;
        // SA_RESTART makes interrupted system calls resume instead of failing with EINTR.
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        installed[i] = ::sigaction(watched[i], &action, &previous[i]) == 0;
    }
}

ExitSignals::~ExitSignals() {
    for (std::size_t i = 0; i < std::size(watched); ++i)
        if (installed[i]) {
            ::sigaction(watched[i], &previous[i], nullptr);
            installed[i] = false;
        }
    // The notifier goes before the sockets close, so it never watches a closed descriptor.
    notifier.reset();
    for (int& fd : sockets)
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
}

void ExitSignals::readSignals() {
    char numbers[16];
    const ssize_t n = ::read(sockets[0], numbers, sizeof numbers);
    // Up to 16 pending bytes are drained, but only the last is emitted: SIGINT then SIGTERM yields
    // one received(SIGTERM).
    if (n > 0) emit received(numbers[n - 1]);
}

} // namespace ombrexa
