// Holding the ending signals: one that arrives during the hold waits for the release, for every
// signal held, and the mask is as it was afterwards. A thread's own table of open files.
#include "process/process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "process/signal_lists.h"

namespace pathmend {
namespace {

volatile std::sig_atomic_t caught = 0;

void countSignal(int /*signal*/)
{
    caught = caught + 1;
}

bool isBlocked(int signal)
{
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    return sigismember(&mask, signal) == 1;
}

std::vector<int> heldSignals()
{
    std::vector<int> held = signal_lists::endingSignals();
    const std::vector<int>& stopping = signal_lists::stoppingSignals();
    held.insert(held.end(), stopping.begin(), stopping.end());
    return held;
}

TEST(HeldEndingSignals, EveryEndingAndStoppingSignalIsHeldAndNoFault)
{
    // The lists hold what the write-back must not be cut by (the real-time signals included)
    // and what a fault raises, each signal in one list only.
    const std::vector<int> held = heldSignals();
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF,
                             SIGXCPU, SIGSYS, SIGIO, SIGPWR, SIGSTKFLT, SIGRTMIN, SIGRTMAX, SIGTSTP, SIGTTIN,
                             SIGTTOU}) {
        EXPECT_NE(std::find(held.begin(), held.end(), signal), held.end()) << signal;
    }
    for (const int fault : signal_lists::faultSignals()) {
        EXPECT_EQ(std::find(held.begin(), held.end(), fault), held.end()) << fault;
    }
    const HeldEndingSignals hold;
    for (const int signal : held) {
        EXPECT_TRUE(isBlocked(signal)) << signal;
    }
    for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP}) {
        EXPECT_FALSE(isBlocked(fault)) << fault;
    }
}

TEST(HeldEndingSignals, ASignalDuringTheHoldTakesEffectAtTheRelease)
{
    for (const int signal : heldSignals()) {
        SCOPED_TRACE(signal);
        struct sigaction counting {};
        counting.sa_handler = countSignal;
        struct sigaction before {};
        ASSERT_EQ(sigaction(signal, &counting, &before), 0);
        caught = 0;
        {
            const HeldEndingSignals held;
            EXPECT_TRUE(isBlocked(signal));
            ASSERT_EQ(std::raise(signal), 0);
            EXPECT_EQ(caught, 0) << "held back";
        }
        EXPECT_EQ(caught, 1) << "delivered at the release";
        EXPECT_FALSE(isBlocked(signal));
        sigaction(signal, &before, nullptr);
    }
}

TEST(HeldEndingSignals, ASignalBlockedBeforeStaysBlocked)
{
    sigset_t usr1;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &usr1, nullptr), 0);
    {
        const HeldEndingSignals held;
        EXPECT_TRUE(isBlocked(SIGTERM));
    }
    EXPECT_TRUE(isBlocked(SIGUSR1));
    EXPECT_FALSE(isBlocked(SIGTERM));
    pthread_sigmask(SIG_UNBLOCK, &usr1, nullptr);
}

#ifdef __linux__
TEST(OwnFileTable, AThreadKeepsTheFilesOpenBeforeAndAloneSeesThoseItOpensAfter)
{
    const int before = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(before, 0);
    int opened = -1;
    bool beforeStillOpen = false;
    std::thread worker([&] {
        useOwnFileTable();
        beforeStillOpen = ::fcntl(before, F_GETFD) != -1;
        opened = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        ::close(before); // in its own table only
    });
    worker.join();
    EXPECT_TRUE(beforeStillOpen);
    ASSERT_GE(opened, 0);
    EXPECT_NE(::fcntl(before, F_GETFD), -1) << "closed by the thread in its table, open in the process's";
    // The thread took a number free in the process's table then; nothing was opened here since.
    EXPECT_EQ(::fcntl(opened, F_GETFD), -1) << "the thread's file is not in the process's table";
    ::close(before);
}
#endif

} // namespace
} // namespace pathmend
