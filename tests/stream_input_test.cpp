#include "io/stream_input.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace pathmend {
namespace {

class PipeInput : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(::pipe(ends), 0); }
    void TearDown() override { ::close(ends[0]); }

    void send(const std::string& bytes)
    {
        ASSERT_EQ(::write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    void finish() { ::close(ends[1]); }

    int ends[2] = {-1, -1};
};

TEST_F(PipeInput, FieldsFollowEachOtherAcrossCallsAndEndsStayEnded)
{
    send("\"a\"b,c\r");
    finish();
    int flushes = 0;
    StreamSource source(ends[0], [&flushes] { ++flushes; });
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
    std::string received;
    int reads = 0;
    StreamSource source(ends[0], [&reads] { ++reads; });
    // Write from a child so the pipe never fills up against this reader.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ends[0]);
        std::size_t done = 0;
        while (done < input.size()) {
            const ssize_t put = ::write(ends[1], input.data() + done, input.size() - done);
            if (put <= 0) {
                ::_exit(1);
            }
            done += static_cast<std::size_t>(put);
        }
        ::_exit(0);
    }
    finish();
    for (int i = 0; i < 100000; ++i) {
        ASSERT_EQ(nextInputField(source), "n" + std::to_string(i));
    }
    EXPECT_EQ(nextInputField(source), "");
    EXPECT_LT(reads, 100);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(status, 0);
}

} // namespace
} // namespace pathmend
