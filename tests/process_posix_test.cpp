// Holding the ending signals: one that arrives during the hold waits for the release, for every
// signal held, and the mask is as it was afterwards.
#include "io/process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <pthread.h>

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

TEST(HeldEndingSignals, ASignalDuringTheHoldTakesEffectAtTheRelease)
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGALRM, SIGUSR1, SIGUSR2}) {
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

} // namespace
} // namespace pathmend
