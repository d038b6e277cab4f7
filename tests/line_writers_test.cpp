// The line writers (centring, rule line, detail, outside text on terminals) and the front end's
// banner and usage block.
#include "console/line_writers.h"

#include <gtest/gtest.h>

#include "cli/banner.h"
#include "fake_console.h"

namespace pathmend {
namespace {

using testing::FakeConsole;

// Checks the exact bytes the line writers, the banner and the usage block send out, line ends
// included. The first test calls centringColumn() alone; the others write through a LineWriters
// into a FakeConsole and compare what gathers in `written`, which depends on the kind and width of
// console asked for.
TEST(CentringColumn, FollowsHalfTheByteLength)
{
    struct Case {
        std::size_t length;
        int column;
    };
    // The column is 40 less half the length, rounded down: 12 bytes give 40 - 6 = 34, and 54 and
    // 55 both give 13.
    const Case cases[] = {{0, 40}, {1, 40}, {12, 34}, {54, 13}, {55, 13}, {78, 1}, {79, 1}, {80, 0}, {81, 0}, {82, -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(centringColumn(std::string(c.length, 'x')), c.column) << c.length;
    }
}

TEST(LineWriters, FileOutputGetsNoCursorMoveAndRawRule)
{
    FakeConsole console;
    LineWriters writers(console);
    printBanner(writers);
    const std::string rule(78, '\xC4');
    EXPECT_EQ(console.written, rule + "\r\nPATHMEND v.1\r\nSkin path editor for MD2 model files (BUILD 01-20-2011)\r\n" + rule + "\r\n");
}

TEST(LineWriters, TerminalMovesOnlyToColumnsThatFit)
{
    struct Case {
        int width;
        std::string text;
        std::string expected;
    };
    // Column 34 lies beyond a 30-column terminal, so that text goes out without a move; at 120
    // columns it is still 34, as the centring reckons with 80. Texts of 80 and 90 letters give 0
    // and -5, which are no columns either.
    const Case cases[] = {
        {80, "PATHMEND v.1", "\x1B[34GPATHMEND v.1\r\n"},
        {30, "PATHMEND v.1", "PATHMEND v.1\r\n"},
        {120, "PATHMEND v.1", "\x1B[34GPATHMEND v.1\r\n"},
        {80, "", "\x1B[40G\r\n"},
        {80, std::string(80, 'a'), std::string(80, 'a') + "\r\n"},
        {80, std::string(90, 'a'), std::string(90, 'a') + "\r\n"},
    };
    for (const Case& c : cases) {
        FakeConsole console(true, false, c.width);
        LineWriters(console).printCentered(c.text);
        EXPECT_EQ(console.written, c.expected) << c.width << " " << c.text;
    }
}

TEST(LineWriters, RuleLineOnUtf8TerminalIsBoxDrawing)
{
    FakeConsole console(true, true, 80);
    LineWriters(console).printRuleLine();
    // The column comes from the 78 characters (40 - 39 = 1), not from their 234 bytes, which would
    // give -77.
    std::string expected = "\x1B[1G";
    for (int i = 0; i < 78; ++i) {
        expected += "\xE2\x94\x80";
    }
    EXPECT_EQ(console.written, expected + "\r\n");
}

TEST(LineWriters, DetailOnlyWhileDetailIsOn)
{
    FakeConsole console;
    LineWriters writers(console);
    writers.printDetail("hidden");
    EXPECT_EQ(console.written, "");
    // The hidden text was dropped, not held back: turning detail on brings out only what is
    // printed afterwards.
    writers.setDetailOn(true);
    writers.printDetail("shown");
    EXPECT_EQ(console.written, "  shown\r\n");
}

TEST(LineWriters, UsageBlock)
{
    FakeConsole console;
    LineWriters writers(console);
    showUsage(writers);
    EXPECT_EQ(console.written,
              "Usage:  PATHMEND filename[.MD2] [commands]\r\n"
              "   -h (-help)          Display usage\r\n"
              "   -v (-verbose)       Display details\r\n"
              "   -r (-replace)       Always replace existing files\r\n"
              "\r\n"
              "Modify DM2's skins\r\n");
}

TEST(LineWriters, OutsideTextIsMadeSafeOnTerminalsOnly)
{
    // The literal is split because a hex escape swallows the hex digits after it: \x07 and b would
    // become 0x7B.
    const std::string hostile = "a\x1B]0;x\x07" "b\x7F\x9B" "c\xC2\x9B" "d\xC3\xA9";
    FakeConsole file;
    FakeConsole eightBit(true, false);
    FakeConsole utf8(true, true);
    FakeConsole codePage(true, false);
    codePage.codePage = true;
    LineWriters(file).printLine(hostile);
    LineWriters(eightBit).printLine(hostile);
    LineWriters(utf8).printLine(hostile);
    LineWriters(codePage).printLine(hostile);
    EXPECT_EQ(file.written, hostile + "\r\n");
    EXPECT_EQ(eightBit.written, "a^[]0;x^Gb^?M-^[c\xC2M-^[d\xC3\xA9\r\n");
    // As UTF-8, 0xC2 0x9B is the control character U+009B, so both bytes are spelled out; the
    // 8-bit terminal takes bytes singly and spells only the 0x9B.
    EXPECT_EQ(utf8.written, "a^[]0;x^Gb^?M-^[cM-BM-^[d\xC3\xA9\r\n");
    // A code-page console draws DEL and 128 to 255 as letters (0x8E 0x81 is \u00c4\u00fc in 437).
    EXPECT_EQ(codePage.written, "a^[]0;x^Gb\x7F\x9B" "c\xC2\x9B" "d\xC3\xA9\r\n");
}

} // namespace
} // namespace pathmend
