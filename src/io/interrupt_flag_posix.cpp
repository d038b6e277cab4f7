// Noted interrupts on POSIX: sigaction(2) handlers that only store the signal's number, and the
// default action restored and raised again at the end.
#include "io/interrupt_flag.h"

#include <csignal>
#include <cstdlib>
#include <initializer_list>

namespace pathmend {

namespace {

volatile std::sig_atomic_t caught = 0;

extern "C" void noteSignal(int signal)
{
    if (caught == 0) {
        caught = signal;
    }
}

} // namespace

void catchInterrupts()
{
    struct sigaction action {};
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    // Restarted calls: a read or write under way goes on, and the run stops between models.
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        static_cast<void>(::sigaction(signal, &action, nullptr));
    }
}

int caughtInterrupt()
{
    return caught;
}

void endByInterrupt(int signal)
{
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    static_cast<void>(::sigaction(signal, &action, nullptr));
    sigset_t unblocked;
    sigemptyset(&unblocked);
    sigaddset(&unblocked, signal);
    static_cast<void>(::sigprocmask(SIG_UNBLOCK, &unblocked, nullptr));
    static_cast<void>(std::raise(signal));
    std::_Exit(128 + signal);
}

} // namespace pathmend
