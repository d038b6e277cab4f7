// Process set-up on POSIX: signal dispositions, the three standard descriptors, the locale; and
// the signal mask that holds ending signals back during the write-back.
#include "process/process.h"

#include <array>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <initializer_list>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include "process/signal_lists.h"

namespace pathmend {

namespace {

bool isClosed(int fd)
{
    return ::fcntl(fd, F_GETFD) == -1 && errno == EBADF;
}

void reserveStandardStreams()
{
    // One poll asks after all three at once: asked for no events, it marks a closed descriptor
    // POLLNVAL and waits for nothing. Should it fail, each descriptor is asked on its own.
    std::array<pollfd, 3> streams{{{STDIN_FILENO, 0, 0}, {STDOUT_FILENO, 0, 0}, {STDERR_FILENO, 0, 0}}};
    const bool polled = ::poll(streams.data(), streams.size(), 0) >= 0;
    for (const pollfd& stream : streams) {
        const bool closed = polled ? (stream.revents & POLLNVAL) != 0 : isClosed(stream.fd);
        if (closed) {
            // open() takes the lowest free descriptor, which is this one.
            ::open("/dev/null", stream.fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        }
    }
}

// The mask as it was before the hold, put back when the hold ends.
sigset_t maskBeforeHold;

// Every signal that would end or stop the process, but not those a fault of the program raises:
// a fault cannot wait for the write-back to finish.
sigset_t heldSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    for (const auto* list : {&signal_lists::endingSignals(), &signal_lists::stoppingSignals()}) {
        for (const int signal : *list) {
            sigaddset(&signals, signal);
        }
    }
    return signals;
}

} // namespace

void holdEndingSignals()
{
    static const sigset_t held = heldSignals();
    static_cast<void>(::pthread_sigmask(SIG_BLOCK, &held, &maskBeforeHold));
}

void releaseEndingSignals()
{
    // A signal that is pending and no longer blocked is delivered before this call returns.
    static_cast<void>(::pthread_sigmask(SIG_SETMASK, &maskBeforeHold, nullptr));
}

void useOwnFileTable()
{
#ifdef CLONE_FILES
    static_cast<void>(::unshare(CLONE_FILES));
#endif
}

void setUpProcess()
{
    static_cast<void>(std::signal(SIGPIPE, SIG_IGN));
    static_cast<void>(std::signal(SIGXFSZ, SIG_IGN));
    reserveStandardStreams();
    if (::isatty(STDIN_FILENO) == 1 || ::isatty(STDOUT_FILENO) == 1) {
        static_cast<void>(std::setlocale(LC_CTYPE, ""));
    }
}

} // namespace pathmend
