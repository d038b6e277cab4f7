// The POSIX signal numbers of each list, with those only some systems have.
#include "process/signal_lists.h"

#include <csignal>

namespace pathmend::signal_lists {

const std::vector<int>& endingSignals()
{
    static const std::vector<int> numbers = [] {
        std::vector<int> list = {SIGINT,  SIGTERM,   SIGHUP,  SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2,
                                 SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGSYS,  SIGPIPE};
#ifdef SIGIO
        list.push_back(SIGIO);
#endif
#if defined(SIGPOLL) && (!defined(SIGIO) || SIGPOLL != SIGIO)
        list.push_back(SIGPOLL);
#endif
#ifdef SIGPWR
        list.push_back(SIGPWR);
#endif
#ifdef SIGSTKFLT
        list.push_back(SIGSTKFLT);
#endif
#ifdef SIGLOST
        list.push_back(SIGLOST);
#endif
#ifdef SIGRTMIN
        // The real-time signals the system leaves to programs (the C library keeps a few below
        // SIGRTMIN for itself).
        for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) {
            list.push_back(number);
        }
#endif
        return list;
    }();
    return numbers;
}

const std::vector<int>& stoppingSignals()
{
    static const std::vector<int> numbers = {SIGTSTP, SIGTTIN, SIGTTOU};
    return numbers;
}

const std::vector<int>& faultSignals()
{
    static const std::vector<int> numbers = [] {
        std::vector<int> list = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP};
#ifdef SIGEMT
        list.push_back(SIGEMT);
#endif
        return list;
    }();
    return numbers;
}

} // namespace pathmend::signal_lists
