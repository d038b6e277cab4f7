// The write-back step holds the signals that would end the run from its write until the close,
// so that a table is either the old one or wholly new; before and after, they pass as usual.
#include "md2/model_skins.h"

#include <gtest/gtest.h>

#include <csignal>
#include <pthread.h>
#include <span>
#include <string>
#include <vector>

#include "memory_model_file.h"
#include "model_bytes.h"

namespace pathmend::md2 {
namespace {

using testing::MemoryModelFile;
using testing::Model;

bool isBlocked(int signal)
{
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    return sigismember(&mask, signal) == 1;
}

TEST(ModelSkinsPosix, EndingSignalsAreHeldFromTheWriteToTheClose)
{
    const std::string table(128, 'n');
    const std::span bytes(reinterpret_cast<const unsigned char*>(table.data()), table.size());
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "changed since the open: closed unwritten" : "written");
        MemoryModelFile file(Model().bytes());
        file.changedSinceOpen = changed;
        std::vector<bool> held; // at each write and at the close
        file.duringWriteOrClose = [&held] { held.push_back(isBlocked(SIGTERM) && isBlocked(SIGINT)); };
        ModelSkins skins(file);
        ASSERT_EQ(skins.open("m.md2", Access::update), Refusal::none);
        EXPECT_FALSE(isBlocked(SIGTERM));
        EXPECT_EQ(skins.writeBack(bytes), changed ? WriteBack::fileChanged : WriteBack::done);
        // A file that changed is only closed, and nothing needs holding for that.
        const std::vector<bool> expected = changed ? std::vector<bool>{false} : std::vector<bool>{true, true};
        EXPECT_EQ(held, expected);
        EXPECT_FALSE(isBlocked(SIGTERM)) << "let through again";
    }
}

} // namespace
} // namespace pathmend::md2
