#include "cli/argument_walk.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "fake_console.h"

namespace pathmend {
namespace {

using testing::FakeConsole;

TEST(NormalizeArgument, LowerCasesAsciiAndTrimsSpacesOnly)
{
    const std::pair<std::string, std::string> cases[] = {
        {"-V", "-v"},
        {"  -v  ", "-v"},
        {"-v\t", "-v\t"},
        {"\xC4Z\xE9", "\xC4z\xE9"},
        {"   ", ""},
        {"Models/Soldier", "models/soldier"},
    };
    for (const auto& [raw, expected] : cases) {
        EXPECT_EQ(normalizeArgument(raw), expected) << raw;
    }
}

TEST(TrimSpaces, StripsSpacesOnlyAndKeepsLetterCase)
{
    const std::pair<std::string, std::string> cases[] = {
        {"  Model.MD2  ", "Model.MD2"}, {"\tX ", "\tX"}, {"   ", ""}, {"", ""}, {"a b", "a b"},
    };
    for (const auto& [raw, expected] : cases) {
        EXPECT_EQ(trimSpaces(raw), expected) << raw;
    }
}

TEST(CompleteFileName, AddsExtensionOnlyWithoutAnyDot)
{
    EXPECT_EQ(completeFileName("soldier"), "soldier.md2");
    EXPECT_EQ(completeFileName("soldier."), "soldier.");
    EXPECT_EQ(completeFileName("my.models/soldier"), "my.models/soldier");
    EXPECT_EQ(completeFileName("/h"), "/h.md2");
}

struct WalkCase {
    std::vector<std::string> arguments; // without argument 0
    std::string output;
    WalkResult::End end;
    std::string path;
    std::string openPath;
};

class ArgumentWalk : public ::testing::Test {
protected:
    WalkResult walk(const std::vector<std::string>& arguments)
    {
        std::vector<std::string> all{"pathmend"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        LineWriters writers(console);
        return walkArguments(all, flags, writers, [this](const std::string& typedPath) -> std::optional<std::string> {
            tested.push_back(typedPath);
            // Entries found without regard to case, as the real look-up finds these names.
            const auto found = std::find_if(entries.begin(), entries.end(), [&](const std::string& entry) {
                return normalizeArgument(entry) == normalizeArgument(typedPath);
            });
            if (found == entries.end()) {
                return std::nullopt;
            }
            return *found;
        });
    }

    FakeConsole console;
    unsigned char flags = 0;
    std::vector<std::string> entries{"Soldier.MD2", "a.md2", "B.md2"};
    std::vector<std::string> tested;
};

TEST_F(ArgumentWalk, EndsAndMessagesFollowTheArguments)
{
    const std::string usage = "Usage:  PATHMEND filename[.MD2] [commands]\r\n"
                              "   -h (-help)          Display usage\r\n"
                              "   -v (-verbose)       Display details\r\n"
                              "   -r (-replace)       Always replace existing files\r\n"
                              "\r\n"
                              "Modify DM2's skins\r\n";
    const std::string noInput = "ERROR: No input file!\r\n";
    const std::string detail = "  OPTION: Detail is ON.\r\n";
    const std::string replace = "  OPTION: Always replace existing files.\r\n";
    using End = WalkResult::End;
    const WalkCase cases[] = {
        {{}, usage, End::usage, "", ""},
        {{"   "}, usage, End::usage, "", ""},
        {{"-v"}, detail + noInput, End::noInputFile, "", ""},
        {{"-r"}, noInput, End::noInputFile, "", ""},
        {{"-v", "-r"}, detail + replace + noInput, End::noInputFile, "", ""},
        {{"-r", "-v"}, detail + noInput, End::noInputFile, "", ""},
        {{"-V"}, detail + noInput, End::noInputFile, "", ""},
        {{"-Verbose"}, detail + noInput, End::noInputFile, "", ""},
        {{"-HELP"}, usage, End::usage, "", ""},
        {{" -v "}, detail + noInput, End::noInputFile, "", ""},
        {{"-v\t"}, "WARNING: Option unknown \"-v\t\"\r\n" + noInput, End::noInputFile, "", ""},
        {{"-v", "-v"}, detail + "WARNING: Option unknown \"-v\"\r\n" + noInput, End::noInputFile, "", ""},
        {{"-X"}, "WARNING: Option unknown \"-x\"\r\n" + noInput, End::noInputFile, "", ""},
        {{"-"}, "WARNING: Option unknown \"-\"\r\n" + noInput, End::noInputFile, "", ""},
        {{"--help"}, "WARNING: Option unknown \"--help\"\r\n" + noInput, End::noInputFile, "", ""},
        {{"/h"}, "ERROR: /h.md2 not found!\r\n", End::fileNotFound, "/h.md2", ""},
        {{"Soldier"}, "", End::editFile, "soldier.md2", "Soldier.MD2"},
        {{" SOLDIER.md2 "}, "", End::editFile, "soldier.md2", "Soldier.MD2"},
        {{"Missing"}, "ERROR: missing.md2 not found!\r\n", End::fileNotFound, "missing.md2", ""},
        {{"a", "b"}, "", End::editFile, "b.md2", "B.md2"},
        {{"a", "missing", "b"}, "ERROR: missing.md2 not found!\r\n", End::fileNotFound, "missing.md2", ""},
        {{"missing", "-h"}, "ERROR: missing.md2 not found!\r\n", End::fileNotFound, "missing.md2", ""},
        {{"-h", "missing"}, usage, End::usage, "", ""},
        {{"a", "", "-v"}, "", End::editFile, "a.md2", "a.md2"},
        {{"a", "  "}, usage, End::usage, "a.md2", "a.md2"},
    };
    for (const WalkCase& c : cases) {
        console.written.clear();
        flags = 0;
        const WalkResult result = walk(c.arguments);
        std::string shown;
        for (const auto& a : c.arguments) {
            shown += "[" + a + "]";
        }
        EXPECT_EQ(console.written, c.output) << shown;
        EXPECT_EQ(result.end, c.end) << shown;
        EXPECT_EQ(result.inputPath, c.path) << shown;
        EXPECT_EQ(result.openPath, c.openPath) << shown;
    }
}

TEST_F(ArgumentWalk, EveryFileNameIsLookedUpAsTypedWhenReached)
{
    // Trimmed and completed, but in the letter case typed: the look-up tries that name first.
    walk({"  A  ", "b", "My.Dir/Soldier"});
    EXPECT_EQ(tested, (std::vector<std::string>{"A.md2", "b.md2", "My.Dir/Soldier"}));
    tested.clear();
    walk({"-h", "a"});
    EXPECT_TRUE(tested.empty());
}

TEST_F(ArgumentWalk, StopsAfterArgument255)
{
    // 300 unknown switches: the 8-bit index reaches 255 and the walk ends there instead of
    // wrapping round to argument 0 (which would be taken as a file name).
    std::vector<std::string> arguments(300, "-x");
    const WalkResult result = walk(arguments);
    EXPECT_EQ(result.end, WalkResult::End::noInputFile);
    std::size_t warnings = 0;
    for (std::size_t at = console.written.find("WARNING"); at != std::string::npos; at = console.written.find("WARNING", at + 1)) {
        ++warnings;
    }
    EXPECT_EQ(warnings, 255U);
    EXPECT_TRUE(tested.empty());
}

TEST_F(ArgumentWalk, OptionBitsOnlyGoFromClearToSet)
{
    walk({"-r", "-v", "-r", "-v"});
    EXPECT_EQ(flags, VERBOSE | REPLACE);
}

} // namespace
} // namespace pathmend
