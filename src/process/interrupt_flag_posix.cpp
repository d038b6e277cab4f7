// Noted interrupts on POSIX: sigaction(2) handlers that only store the signal's number, and the
// default action restored and raised again at the end.
#include "process/interrupt_flag.h"

#include <csignal>
#include <cstdlib>
#include <initializer_list>

namespace pathmend {

namespace {

volatile std::sig_atomic_t noted = 0;
bool noting = false;

extern "C" void noteSignal(int signal)
{
    if (noted == 0) {
        noted = signal;
    }
}

} // namespace

void catchInterrupts()
{
    noting = true;
    struct sigaction action {};
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    // No restart: a read of standard input that waits for more paths ends at the interrupt (the
    // reader then sees it noted); every other call the run makes tries again after one.
    action.sa_flags = 0;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        static_cast<void>(::sigaction(signal, &action, nullptr));
    }
}

bool noteHeldInterrupt(int caught)
{
    if (!noting) {
        return false;
    }
    noteSignal(caught);
    return true;
}

int caughtInterrupt()
{
    return noted;
}

void endByInterrupt(int caught)
{
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    static_cast<void>(::sigaction(caught, &action, nullptr));
    sigset_t unblocked;
    sigemptyset(&unblocked);
    sigaddset(&unblocked, caught);
    static_cast<void>(::sigprocmask(SIG_UNBLOCK, &unblocked, nullptr));
    static_cast<void>(std::raise(caught));
    std::_Exit(128 + caught);
}

} // namespace pathmend
