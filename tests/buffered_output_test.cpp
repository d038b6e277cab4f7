// The output buffer for files and pipes: what reaches the sink, in which blocks, and when.
#include "console/buffered_output.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace pathmend {
namespace {

// The blocks the sink received, in order; a plain function pointer can only reach a global.
std::vector<std::string> sunk;

// What the sink says of each block, in turn; none once they run out.
std::vector<OutputFailure> outcomes;

OutputFailure recordBlock(const char* data, std::size_t size)
{
    sunk.emplace_back(data, size);
    if (outcomes.empty()) {
        return {};
    }
    OutputFailure outcome = outcomes.front();
    outcomes.erase(outcomes.begin());
    return outcome;
}

class BufferedOutputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sunk.clear();
        outcomes.clear();
    }
    // Large: kept off the stack.
    std::unique_ptr<BufferedOutput> output = std::make_unique<BufferedOutput>(recordBlock);
};

TEST_F(BufferedOutputTest, SmallWritesLeaveTogetherOnlyAtFlush)
{
    output->write("PATHMEND");
    output->write("\r\n");
    output->write("");
    EXPECT_TRUE(sunk.empty());
    output->flush();
    EXPECT_EQ(sunk, std::vector<std::string>{"PATHMEND\r\n"});
    output->flush();
    EXPECT_EQ(sunk.size(), 1U) << "nothing kept, nothing sent";
}

TEST_F(BufferedOutputTest, AWriteThatDoesNotFitSendsTheBufferFirst)
{
    constexpr std::size_t capacity = BufferedOutput::kCapacity;
    const std::string almostFull(capacity - 2, 'a');
    output->write(almostFull);
    output->write("bc"); // fills it exactly
    EXPECT_TRUE(sunk.empty());
    output->write("d");
    ASSERT_EQ(sunk.size(), 1U);
    EXPECT_EQ(sunk[0], almostFull + "bc");
    output->flush();
    EXPECT_EQ(sunk.back(), "d");
}

TEST_F(BufferedOutputTest, ABlockAsLargeAsTheBufferGoesStraightAfterWhatWasKept)
{
    const std::string large(BufferedOutput::kCapacity, 'x');
    output->write("head");
    output->write(large);
    EXPECT_EQ(sunk, (std::vector<std::string>{"head", large}));
    output->write("tail");
    output->flush();
    EXPECT_EQ(sunk.back(), "tail");
}

TEST_F(BufferedOutputTest, TheFirstFailureIsKeptAndLaterBlocksAreStillSent)
{
    outcomes = {{}, {OutputFailure::Kind::failed, "No space left on device"}, {OutputFailure::Kind::readerGone, {}}};
    output->write("one");
    output->flush();
    EXPECT_EQ(output->failure().kind, OutputFailure::Kind::none);
    output->write("two");
    output->flush();
    output->write("three");
    output->flush();
    EXPECT_EQ(sunk, (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_EQ(output->failure().kind, OutputFailure::Kind::failed);
    EXPECT_EQ(output->failure().reason, "No space left on device");
}

} // namespace
} // namespace pathmend
