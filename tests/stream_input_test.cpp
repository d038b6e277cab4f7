#include "io/stream_input.h"

#include <gtest/gtest.h>

#include <thread>

#include "test_pipe.h"

namespace pathmend {
namespace {

class PipeInput : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(pipe.ok()); }

    testing::TestPipe pipe;
};

TEST_F(PipeInput, FieldsFollowEachOtherAcrossCallsAndEndsStayEnded)
{
    ASSERT_TRUE(pipe.send("\"a\"b,c\r"));
    pipe.closeWriteEnd();
    int flushes = 0;
    StreamSource source(pipe.readEnd(), [&flushes] { ++flushes; });
    EXPECT_EQ(nextInputField(source), "a");
    EXPECT_EQ(nextInputField(source), "b");
    EXPECT_EQ(nextInputField(source), "c");
    EXPECT_EQ(nextInputField(source), "");
    EXPECT_EQ(nextInputField(source), "");
    // One read found the bytes, one found the end; after that the stream is not read again.
    EXPECT_EQ(flushes, 2);
}

TEST_F(PipeInput, LargeInputIsReadInBlocks)
{
    // 100 000 short lines: far fewer reads than lines, and each answer intact.
    std::string input;
    for (int i = 0; i < 100000; ++i) {
        input += "n" + std::to_string(i) + "\n";
    }
    int reads = 0;
    StreamSource source(pipe.readEnd(), [&reads] { ++reads; });
    // Written from another thread so the pipe never fills up against this reader.
    bool sent = false;
    std::thread writer([this, &input, &sent] {
        sent = pipe.send(input);
        pipe.closeWriteEnd();
    });
    // Every field is read, right or wrong, so that the writer can always finish.
    int firstWrong = -1;
    for (int i = 0; i < 100000; ++i) {
        if (nextInputField(source) != "n" + std::to_string(i) && firstWrong < 0) {
            firstWrong = i;
        }
    }
    EXPECT_EQ(nextInputField(source), "");
    writer.join();
    EXPECT_EQ(firstWrong, -1);
    EXPECT_TRUE(sent);
    EXPECT_LT(reads, 100);
}

} // namespace
} // namespace pathmend
