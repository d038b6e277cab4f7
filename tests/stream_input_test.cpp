// The stream source over standard input: fields across block ends, whole blocks, and an end that
// stays ended.
#include "answers/stream_input.h"
#include "field_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace pathmend {
namespace {

using testing::fieldText;

// Standard input held in memory: each read hands out at most `chunk` bytes (as a pipe does when
// its writer is slow), and every request is recorded.
class MemoryReader final : public BlockReader {
public:
    MemoryReader(std::string bytes, std::size_t chunk)
        : bytes_(std::move(bytes))
        , chunk_(chunk)
    {
    }

    bool readyWithoutWaiting() override { return ready; }

    std::size_t readBlock(std::span<unsigned char> buffer) override
    {
        requested.push_back(buffer.size());
        const std::size_t count = std::min({chunk_, buffer.size(), bytes_.size() - sent_});
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(sent_), count, buffer.begin());
        sent_ += count;
        return count;
    }

    std::vector<std::size_t> requested; // the buffer size of every read, in order
    bool ready = true;                  // what readyWithoutWaiting() says

private:
    std::string bytes_;
    std::size_t chunk_;
    std::size_t sent_ = 0;
};

TEST(StreamSource, FieldsFollowEachOtherAcrossCallsAndEndsStayEnded)
{
    MemoryReader reader("\"a\"b,c\r", 1000);
    int flushes = 0;
    StreamSource source(reader, [&flushes] { ++flushes; });
    EXPECT_EQ(fieldText(source), "a");
    EXPECT_EQ(fieldText(source), "b");
    EXPECT_EQ(fieldText(source), "c");
    EXPECT_EQ(fieldText(source), "");
    EXPECT_EQ(fieldText(source), "");
    // One read found the bytes, one found the end; after that the stream is not read again, and
    // output was flushed before each read.
    EXPECT_EQ(reader.requested.size(), 2U);
    EXPECT_EQ(flushes, 2);
}

TEST(StreamSource, LargeInputIsReadInWholeBlocks)
{
    // 100 000 short lines: one read per 64 KiB block and one that finds the end, each answer intact.
    std::string input;
    for (int i = 0; i < 100000; ++i) {
        input += "n" + std::to_string(i) + "\n";
    }
    MemoryReader reader(input, input.size());
    StreamSource source(reader, {});
    for (int i = 0; i < 100000; ++i) {
        ASSERT_EQ(fieldText(source), "n" + std::to_string(i));
    }
    EXPECT_EQ(fieldText(source), "");
    const std::size_t blocks = (input.size() + StreamSource::kBlockSize - 1) / StreamSource::kBlockSize;
    EXPECT_EQ(reader.requested, std::vector<std::size_t>(blocks + 1, StreamSource::kBlockSize));
}

TEST(StreamSource, BlockEndsAnywhereCutTheSameFieldsAsOneLine)
{
    // A CR at the end of one block and its LF at the start of the next, a byte put back across
    // a block end, quotes and commas split over blocks.
    const std::string input = "ab\r\ncd\re,\"f g\" h,  i\n\"j,k\"\r";
    for (std::size_t chunk = 1; chunk <= input.size(); ++chunk) {
        MemoryReader reader(input, chunk);
        StreamSource stream(reader, {});
        LineSource line(input);
        for (int field = 0; field < 10; ++field) {
            EXPECT_EQ(fieldText(stream), fieldText(line)) << "chunk " << chunk << " field " << field;
        }
    }
}

// The fields a stream gives until it ends, and whether it opened with a UTF-16 mark.
struct Opened {
    std::vector<std::string> fields;
    bool utf16 = false;
    bool operator==(const Opened&) const = default;
};

Opened readAll(const std::string& input, std::size_t chunk)
{
    MemoryReader reader(input, chunk);
    StreamSource stream(reader, {});
    Opened opened;
    opened.utf16 = stream.opensWithUtf16Mark();
    std::string field;
    while (nextInputField(stream, field) == FieldRead::answer) {
        opened.fields.push_back(field);
    }
    EXPECT_EQ(stream.opensWithUtf16Mark(), opened.utf16) << "the mark is known the same after the reads";
    return opened;
}

TEST(StreamSource, AUtf8MarkIsPassedOverAndAUtf16MarkGivesNoAnswers)
{
    const struct {
        std::string input;
        Opened expected;
    } cases[] = {
        {"\xEF\xBB\xBF" "a\nb\n", {{"a", "b"}, false}},
        {"\xEF\xBB\xBF\xEF\xBB\xBF\n", {{"\xEF\xBB\xBF"}, false}}, // only the first mark is one
        {"\xEF\xBB\xBF", {{}, false}},
        {"\xEF\xBB\xBF\n", {{""}, false}},
        {"\xEF\xBBz\n", {{"\xEF\xBBz"}, false}}, // not a mark: kept
        {"\xEF", {{"\xEF"}, false}},
        {"\xFF", {{"\xFF"}, false}},
        {"\xFEz\n", {{"\xFEz"}, false}},
        {"a\xFF\xFE\n", {{"a\xFF\xFE"}, false}}, // a mark later on is text
        {std::string("\xFF\xFEm\0o\0\n\0", 8), {{}, true}},
        {std::string("\xFE\xFF\0m\0o\0\n", 8), {{}, true}},
        {"\xFF\xFE", {{}, true}},
        {"", {{}, false}},
    };
    for (const auto& test : cases) {
        for (const std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{1000}}) {
            EXPECT_EQ(readAll(test.input, chunk), test.expected) << ::testing::PrintToString(test.input) << " chunk " << chunk;
        }
    }
}

TEST(StreamSource, TheMarkIsLookedForOnlyWhenTheInputNeedNotBeWaitedFor)
{
    // A program answering skin by skin writes only after it has read the first listing: asking
    // for the mark must not read from it.
    MemoryReader waiting("\xFF\xFE" "a", 1000);
    waiting.ready = false;
    StreamSource stream(waiting, {});
    EXPECT_FALSE(stream.opensWithUtf16Mark());
    EXPECT_TRUE(waiting.requested.empty());
    // Once the answers are read, the mark is known.
    EXPECT_EQ(fieldText(stream), "");
    EXPECT_TRUE(stream.opensWithUtf16Mark());

    // Read ahead of the first answer, the opening bytes are still the first answer's.
    MemoryReader ready("\xEF\xBB\xBF" "name\n", 1000);
    StreamSource early(ready, {});
    EXPECT_FALSE(early.opensWithUtf16Mark());
    EXPECT_EQ(fieldText(early), "name");
}

} // namespace
} // namespace pathmend
