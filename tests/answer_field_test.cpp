// The answer field cutter (quotes, commas, line ends, the length limit) and the fixed-field store.
#include "answers/answer_field.h"
#include "field_text.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pathmend {
namespace {

using testing::fieldText;

// Cuts every field of the input, as successive answers from a redirected stream would, until
// `count` answers have been taken.
std::vector<std::string> fields(const std::string& input, std::size_t count, std::size_t limit = kFieldLimit)
{
    LineSource source(input);
    std::vector<std::string> result;
    for (std::size_t i = 0; i < count; ++i) {
        result.push_back(fieldText(source, limit));
    }
    return result;
}

using Fields = std::vector<std::string>;

TEST(NextInputField, CutsFieldsByQuotesCommasAndLineEnds)
{
    struct Case {
        std::string input;
        Fields expected;
    };
    const Case cases[] = {
        {"skin.pcx\n", {"skin.pcx", ""}},
        {"a,b\r\nc\rd\ne", {"a", "b", "c", "d", "e", ""}},
        {"   \t lead and trail  \nnext", {"lead and trail  ", "next"}},
        {"\"a, b \",next", {"a, b ", "next"}},
        {"\"quoted\"  tail,more\n", {"quoted", "tail", "more"}},
        {"\"quoted\"   ,x", {"quoted", "x"}},
        {"\"quoted\"\r\nx", {"quoted", "x"}},
        {"\"quoted\"\rx", {"quoted", "x"}},
        {"mid\"dle\n", {"mid\"dle", ""}},
        {"\"open quote, to end\nnext", {"open quote, to end", "next"}},
        {"\"\",x", {"", "x"}},
        {",,x", {"", "", "x"}},
        {"\n\nx", {"", "", "x"}},
        {"", {"", ""}},
        {"   ", {"", ""}},
        {"a\r", {"a", ""}},
        {"tab\there\n", {"tab\there", ""}},
        {std::string("nul\0byte\n", 9), {std::string("nul\0byte", 8), ""}},
        {"\xC4\xE9\xFF\x80,x", {"\xC4\xE9\xFF\x80", "x"}},
        {"\"a\"\"b\"\n", {"a", "b", ""}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fields(c.input, c.expected.size()), c.expected) << c.input;
    }
}

TEST(NextInputField, TellsAnEmptyAnswerFromInputThatEnded)
{
    // The answers each input gives before the first missing one: an empty field ended by a line
    // end, a comma or a closing quote is an answer; the end of input after nothing but blanks is none.
    struct Case {
        std::string input;
        Fields answers;
    };
    const Case cases[] = {
        {"", {}},
        {" \t ", {}},
        {"last", {"last"}},
        {"last  ", {"last  "}},
        {"\"\"", {""}},
        {"\"", {""}},
        {"\n", {""}},
        {"\r", {""}},
        {",", {""}},
        {"a,", {"a"}},
        {"a,  ", {"a"}},
        {"a\n\n", {"a", ""}},
        {"\"q\"  \n", {"q"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        LineSource source(c.input);
        Fields answers;
        std::string field;
        for (std::size_t i = 0; i <= c.answers.size() + 1; ++i) {
            if (nextInputField(source, field) == FieldRead::inputEnded) {
                EXPECT_EQ(field, "");
                break;
            }
            answers.push_back(field);
        }
        EXPECT_EQ(answers, c.answers);
        EXPECT_EQ(nextInputField(source, field), FieldRead::inputEnded) << "and stays ended";
    }
}

TEST(NextInputField, LimitLeavesTheRestForTheNextField)
{
    const std::string line(5000, 'x');
    const Fields got = fields(line + "\nafter", 3);
    EXPECT_EQ(got[0], std::string(4096, 'x'));
    EXPECT_EQ(got[1], std::string(5000 - 4096, 'x'));
    EXPECT_EQ(got[2], "after");

    // The byte read past the limit is not stored; a delimiter there is used up with its blanks.
    EXPECT_EQ(fields("abc  ,d", 2, 3), (Fields{"abc", "d"}));
    EXPECT_EQ(fields("abcd", 2, 3), (Fields{"abc", "d"}));
    EXPECT_EQ(fields("abc\r\nd", 2, 3), (Fields{"abc", "d"}));
}

TEST(NextInputField, PutBackByteSurvivesBetweenFields)
{
    // After a closing quote the next byte is looked at and put back; the next call starts there.
    LineSource source("\"a\"b\n");
    EXPECT_EQ(fieldText(source), "a");
    EXPECT_EQ(fieldText(source), "b");
    EXPECT_EQ(fieldText(source), "");
}

// A 64-byte table entry between the last byte of the entry before it and the first of the
// entry after it: entries lie back to back, so a store must keep to its own 64 bytes.
using Entries = std::array<unsigned char, 66>;
using Element = std::array<unsigned char, 64>;
constexpr unsigned char kDirty = 0xAA;

Element stored(std::string_view text, void (*store)(SkinName, std::string_view) = storeFixedField)
{
    Entries entries;
    entries.fill(kDirty);
    store(SkinName(entries.data() + 1, 64), text);
    EXPECT_EQ(entries.front(), kDirty) << "the entry before is left alone";
    EXPECT_EQ(entries.back(), kDirty) << "the entry after is left alone";
    Element element;
    std::copy(entries.begin() + 1, entries.end() - 1, element.begin());
    return element;
}

TEST(StoreFixedField, CutsToSixtyFourBytesAndZeroFills)
{
    EXPECT_EQ(stored(""), Element{});

    const Element shortName = stored("abc");
    EXPECT_EQ(std::string(shortName.begin(), shortName.begin() + 3), "abc");
    for (std::size_t i = 3; i < 64; ++i) {
        EXPECT_EQ(shortName[i], 0) << i;
    }

    const Element full = stored(std::string(100, 'n'));
    EXPECT_EQ(std::string(full.begin(), full.end()), std::string(64, 'n'));

    const Element exact = stored(std::string(64, 'n'));
    EXPECT_EQ(std::string(exact.begin(), exact.end()), std::string(64, 'n'));

    const Element cut = stored(std::string("ab\0cd", 5));
    EXPECT_EQ(cut[0], 'a');
    EXPECT_EQ(cut[2], 0);
    EXPECT_EQ(cut[3], 0);

    EXPECT_EQ(stored(std::string("\0cd", 3)), Element{});
}

TEST(StoreFixedField, ZeroFreeStoreMatchesTheGeneralOneForEveryLength)
{
    // Every length from 0 to past 64, so that each size of copy is used; the text's bytes all
    // differ, so a byte copied to the wrong place shows.
    std::string text;
    for (int i = 0; i < 70; ++i) {
        text += static_cast<char>('0' + i);
    }
    for (std::size_t length = 0; length <= text.size(); ++length) {
        const std::string_view part = std::string_view(text).substr(0, length);
        EXPECT_EQ(stored(part, storeZeroFreeField), stored(part)) << length;
    }
}

TEST(TakePlainField, TakesOnlyWholePlainFieldsAndOtherwiseUsesUpNothing)
{
    struct Case {
        std::string input;
        std::size_t limit;
        bool taken;
        std::string field;   // when taken
        std::string nextField; // what the next call of nextInputField then cuts
    };
    const Case cases[] = {
        {"abc\nx", kFieldLimit, true, "abc", "x"},
        {"abc\r\nx", kFieldLimit, true, "abc", "x"},
        {"abc\rx", kFieldLimit, true, "abc", "x"},
        {" \tab c ,x", kFieldLimit, true, "ab c ", "x"},
        {"a\"b\n", kFieldLimit, true, "a\"b", ""},
        {"\nx", kFieldLimit, true, "", "x"},
        {"abc\n", 3, true, "abc", ""},
        {std::string(40, 'n') + "\xC4\xFF\xAD" + std::string(20, 'm') + ",x", kFieldLimit, true,
         std::string(40, 'n') + "\xC4\xFF\xAD" + std::string(20, 'm'), "x"},
        // Declined: the byte-wise reader cuts these.
        {"\"q\",x", kFieldLimit, false, "q", "x"},
        {"  \"q\"\n", kFieldLimit, false, "q", ""},
        {std::string("a\0b\nx", 5), kFieldLimit, false, std::string("a\0b", 3), "x"},
        {"no end", kFieldLimit, false, "no end", ""},
        {"cr at the end\r", kFieldLimit, false, "cr at the end", ""},
        {"   ", kFieldLimit, false, "", ""},
        {"", kFieldLimit, false, "", ""},
        {"abcd\n", 3, false, "abc", "d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.input));
        LineSource source(c.input);
        const std::optional<std::string_view> plain = takePlainField(source, c.limit);
        ASSERT_EQ(plain.has_value(), c.taken);
        if (plain) {
            EXPECT_EQ(*plain, c.field);
        } else {
            // Nothing was used up: the general reader cuts the same field from the start.
            EXPECT_EQ(fieldText(source, c.limit), c.field);
        }
        EXPECT_EQ(fieldText(source, c.limit), c.nextField);
    }
}

} // namespace
} // namespace pathmend

namespace pathmend {
namespace {

// A source that hands out one byte at a time and offers no run of buffered bytes.
class ByteByByteSource final : public ByteSource {
public:
    explicit ByteByByteSource(std::string bytes) : inner_(std::move(bytes)) {}
    int read() override { return inner_.read(); }
    void putBack(unsigned char byte) override { inner_.putBack(byte); }

private:
    LineSource inner_;
};

TEST(NextInputField, TakingRunsAtOnceCutsTheSameFieldsAsByteByByte)
{
    // Inputs built from the bytes that matter to the rules, with small limits so the limit is
    // reached inside runs too. The second kind has long runs of ordinary bytes (high bytes among
    // them) and larger limits, so that runs are taken many bytes at a time.
    const std::string alphabet = std::string("ab \t\",\r\n") + '\0';
    const std::string longRuns = std::string("abcdefghijklmnop/._-\xAD\xC4\xFF\x80 \",\r\n") + '\0';
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525U + 1013904223U;
        return seed >> 8U;
    };
    for (int round = 0; round < 6000; ++round) {
        const bool shortRuns = round < 3000;
        const std::string& bytes = shortRuns ? alphabet : longRuns;
        std::string input;
        const std::size_t length = next() % (shortRuns ? 40 : 200);
        for (std::size_t i = 0; i < length; ++i) {
            // In the second kind, special bytes (the last six) come about once in twenty.
            const bool special = !shortRuns && next() % 20 == 0;
            input += shortRuns ? bytes[next() % bytes.size()]
                               : bytes[special ? bytes.size() - 6 + next() % 6 : next() % (bytes.size() - 6)];
        }
        const std::size_t limit = 1 + next() % (shortRuns ? 8 : 80);
        LineSource buffered(input);
        ByteByByteSource single(input);
        for (int field = 0; field < 12; ++field) {
            ASSERT_EQ(fieldText(buffered, limit), fieldText(single, limit))
                << "input " << ::testing::PrintToString(input) << " limit " << limit << " field " << field;
        }
    }
}

} // namespace
} // namespace pathmend
