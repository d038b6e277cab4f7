// Process set-up on POSIX: signal dispositions, the three standard descriptors, the locale; and
// the signal mask that holds ending signals back during the write-back.
#include "io/process.h"

#include <cerrno>
#include <clocale>
#include <csignal>
#include <initializer_list>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace pathmend {

namespace {

void reserveStandardStreams()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            // open() takes the lowest free descriptor, which is this one.
            ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        }
    }
}

// The mask as it was before the hold, put back when the hold ends.
sigset_t maskBeforeHold;

sigset_t endingSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGALRM, SIGUSR1, SIGUSR2}) {
        sigaddset(&signals, signal);
    }
    return signals;
}

} // namespace

void holdEndingSignals()
{
    const sigset_t held = endingSignals();
    static_cast<void>(::pthread_sigmask(SIG_BLOCK, &held, &maskBeforeHold));
}

void releaseEndingSignals()
{
    // A signal that is pending and no longer blocked is delivered before this call returns.
    static_cast<void>(::pthread_sigmask(SIG_SETMASK, &maskBeforeHold, nullptr));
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
