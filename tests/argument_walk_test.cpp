/*
 * Checks the command-line walk, from the cleaning of a single argument to the way a whole command
 * line ends. The fixture puts a program name before the arguments, runs walkArguments with a fake
 * console and a look-up over a short list of names, and notes each path looked up. A data file
 * supplies the shared cases: wordsOf splits a line, and walkCaseOf turns the words after the arrow
 * into the exact text and end expected. Console text, flags and noted paths belong to the fixture
 * and last from one walk to the next, so a test that walks repeatedly clears what it compares.
 */
#include "cli/argument_walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "fake_console.h"

namespace pathmend {
namespace {

using testing::FakeConsole;

TEST(NormalizeArgument, LowerCasesAsciiAndTrimsSpacesOnly)
{
    // A tab is not trimmed, and bytes above 0x7F pass unchanged: in the fourth case only the Z
    // between them is lowered.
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
    // The dot is looked for in the whole path, so one in a directory name also keeps the extension
    // from being added.
    EXPECT_EQ(completeFileName("my.models/soldier"), "my.models/soldier");
    EXPECT_EQ(completeFileName("/h"), "/h.md2");
}

class ArgumentWalk : public ::testing::Test {
protected:
    // Runs one walk over the given arguments. The program name goes in at index 0, so the first
    // given argument is argument 1.
    WalkResult walk(const std::vector<std::string>& arguments)
    {
        std::vector<std::string> all{"pathmend"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        LineWriters writers(console);
        return walkArguments(all, flags, writers, [this](const std::string& typedPath) -> std::optional<std::string> {
            // Noted before the search, so that names which are not found are recorded too.
            tested.push_back(typedPath);
            // Entries found without regard to case, as the real look-up finds these names.
            const auto found = std::find_if(entries.begin(), entries.end(), [&](const std::string& entry) {
                return normalizeArgument(entry) == normalizeArgument(typedPath);
            });
            if (found == entries.end()) {
                return std::nullopt;
            }
            // Returns the entry's own spelling, which can differ from the typed one: "soldier.md2"
            // yields "Soldier.MD2".
            return *found;
        });
    }

    FakeConsole console;
    unsigned char flags = 0;
    std::vector<std::string> entries{"Soldier.MD2", "a.md2", "B.md2"};
    std::vector<std::string> tested;
};

// One case of the shared table (tests/data/argument_walk_cases.txt): the arguments, and what the
// walk must write and how it must end.
struct WalkCase {
    std::string line; // as the table has it, for the messages
    std::vector<std::string> arguments;
    std::string output;
    WalkResult::End end = WalkResult::End::noInputFile;
    std::string path;
    std::string openPath;
};

// The words of a line: double-quoted strings with their escapes undone, and bare words.
std::vector<std::string> wordsOf(const std::string& line)
{
    std::vector<std::string> words;
    for (std::size_t i = 0; i < line.size();) {
        if (line[i] == ' ') {
            ++i;
        } else if (line[i] != '"') {
            // The last word has no space after it; find then gives npos, which is cut down to the
            // line's length.
            const std::size_t end = std::min(line.find(' ', i), line.size());
            words.push_back(line.substr(i, end - i));
            i = end;
        } else {
            std::string word;
            // Steps over the opening quote first. An empty pair of quotes therefore still yields a
            // word, which is how the table can state an empty argument.
            for (++i; i < line.size() && line[i] != '"'; ++i) {
                // A backslash that ends the line has nothing to escape and is kept as it stands.
                if (line[i] == '\\' && i + 1 < line.size()) {
                    ++i;
                    // Only \t stands for another character; any other escaped character, such as a
                    // quote or a backslash, stands for itself.
                    word += line[i] == 't' ? '\t' : line[i];
                } else {
                    word += line[i];
                }
            }
            words.push_back(word);
            // Steps over the closing quote. If the line ended without one, the index passes the
            // end and the outer loop stops.
            ++i;
        }
    }
    return words;
}

// Turns a table line into a case. The line -x -> warning -x no-input gives the argument -x, the
// unknown-option warning followed by the no-input error as output, and the end noInputFile.
// Outcome words add their text in the order they stand, and the last one that sets an end decides
// it.
WalkCase walkCaseOf(const std::string& line)
{
    using End = WalkResult::End;
    const std::string usage = "Usage:  PATHMEND filename[.MD2] [commands]\r\n"
                              "   -h (-help)          Display usage\r\n"
                              "   -v (-verbose)       Display details\r\n"
                              "   -r (-replace)       Always replace existing files\r\n"
                              "\r\n"
                              "Modify DM2's skins\r\n";
    WalkCase c{.line = line, .arguments = {}, .output = {}, .end = End::noInputFile, .path = {}, .openPath = {}};
    const std::vector<std::string> words = wordsOf(line);
    auto word = words.begin();
    for (; word != words.end() && *word != "->"; ++word) {
        c.arguments.push_back(*word);
    }
    // The first step leaves the arrow, later ones the last word used. The test before the step
    // matters when operand has already reached the end, since the iterator must not move beyond
    // it.
    while (word != words.end() && ++word != words.end()) {
        const std::string& what = *word;
        // Takes the next word by moving the iterator the loop itself uses, so an operand is not
        // read again as an outcome. A missing operand gives an empty string.
        const auto operand = [&] { return ++word == words.end() ? std::string() : *word; };
        if (what == "usage") {
            c.output += usage;
            c.end = End::usage;
        } else if (what == "detail") {
            c.output += "  OPTION: Detail is ON.\r\n";
        } else if (what == "replace") {
            c.output += "  OPTION: Always replace existing files.\r\n";
        } else if (what == "warning") {
            c.output += "WARNING: Option unknown \"" + operand() + "\"\r\n";
        } else if (what == "no-input") {
            c.output += "ERROR: No input file!\r\n";
            c.end = End::noInputFile;
        } else if (what == "not-found") {
            c.path = operand();
            c.output += "ERROR: " + c.path + " not found!\r\n";
            c.end = End::fileNotFound;
        } else {
            // An outcome word that is none of the above fails here with its line, so a misspelt
            // table entry does not pass unnoticed.
            EXPECT_EQ(what, "edit") << line;
            c.path = operand();
            c.openPath = operand();
            c.end = End::editFile;
        }
    }
    return c;
}

std::vector<WalkCase> sharedWalkCases()
{
    std::ifstream table(PATHMEND_TEST_DATA_DIR "/argument_walk_cases.txt");
    std::vector<WalkCase> cases;
    for (std::string line; std::getline(table, line);) {
        if (!line.empty() && line[0] != '#') {
            cases.push_back(walkCaseOf(line));
        }
    }
    return cases;
}

TEST_F(ArgumentWalk, EndsAndMessagesFollowTheArguments)
{
    const std::vector<WalkCase> cases = sharedWalkCases();
    // A stream that could not be opened yields no lines, and the loop below would then pass
    // without checking anything.
    ASSERT_GE(cases.size(), 20U) << "the shared table of cases was not read";
    for (const WalkCase& c : cases) {
        console.written.clear();
        // The walk is handed this same variable and adds bits to it, so those of the previous case
        // would otherwise carry over.
        flags = 0;
        const WalkResult result = walk(c.arguments);
        EXPECT_EQ(console.written, c.output) << c.line;
        EXPECT_EQ(result.end, c.end) << c.line;
        // The paths are compared only for the ends that concern a file. For a file not found, the
        // expected open path stays empty.
        if (c.end == WalkResult::End::editFile || c.end == WalkResult::End::fileNotFound) {
            EXPECT_EQ(result.inputPath, c.path) << c.line;
            EXPECT_EQ(result.openPath, c.openPath) << c.line;
        }
    }
}

TEST_F(ArgumentWalk, EveryFileNameIsLookedUpAsTypedWhenReached)
{
    // Trimmed and completed, but in the letter case typed: the look-up tries that name first.
    walk({"  A  ", "b", "My.Dir/Soldier"});
    // The walk goes on after a file that was found, and the last name gets no extension because
    // its directory has a dot.
    EXPECT_EQ(tested, (std::vector<std::string>{"A.md2", "b.md2", "My.Dir/Soldier"}));
    tested.clear();
    // The usage switch ends the walk before the file name is reached, so nothing is looked up.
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
    // The search resumes one byte after each hit, so each warning is counted once.
    for (std::size_t at = console.written.find("WARNING"); at != std::string::npos; at = console.written.find("WARNING", at + 1)) {
        ++warnings;
    }
    EXPECT_EQ(warnings, 255U);
    EXPECT_TRUE(tested.empty());
}

TEST_F(ArgumentWalk, OptionBitsOnlyGoFromClearToSet)
{
    walk({"-r", "-v", "-r", "-v"});
    // Each switch is given twice: a walk that toggled the bits would end with both clear.
    EXPECT_EQ(flags, VERBOSE | REPLACE);
}

} // namespace
} // namespace pathmend
