/*
 * Checks the texts of a batch run as exact strings: tab-separated lines, JSON objects, the
 * suggestion for a mistyped command, summaries and the progress line. The line and JSON writers
 * append to a string the caller owns, so several calls build one output that is compared whole; a
 * JsonModel has to be finished before another begins on the same string. The progress functions
 * share a width kept by the caller, which tells them how much of the earlier line to cover.
 */
#include "batch/batch_text.h"

#include <gtest/gtest.h>

#include <array>
#include <utility>

namespace pathmend::batch {
namespace {

TEST(BatchText, ResultLines)
{
    std::string out;
    // Tabs and backslashes inside a field are escaped, so a path with a tab cannot be taken for
    // two columns.
    appendListLine(out, "m\ta.md2", 12, R"(C:\x)");
    appendCheckLine(out, "a.md2", 1, "A.PCX", {SkinStatus::letterCase, "base/a.pcx"});
    // An empty name and an empty found path still keep their tabs, so the columns stay in place.
    appendCheckLine(out, "a.md2", 2, "", {SkinStatus::empty, ""});
    // Only the prefix line has a further column, the part of the name that has to go.
    appendCheckLine(out, "a.md2", 4, R"(C:\q\a.pcx)", {SkinStatus::prefix, "base/a.pcx", R"(C:\q\)"});
    appendChangeLine(out, "a.md2", 3, R"(C:\q\a.pcx)", "a.pcx");
    EXPECT_EQ(out, "m\\ta.md2\t12\tC:\\\\x\n"
                   "a.md2\t1\tA.PCX\tcase\tbase/a.pcx\n"
                   "a.md2\t2\t\tempty\t\n"
                   "a.md2\t4\tC:\\\\q\\\\a.pcx\tprefix\tbase/a.pcx\tC:\\\\q\\\\\n"
                   "a.md2\t3\tC:\\\\q\\\\a.pcx\ta.pcx\n");
}

TEST(BatchText, JsonObjects)
{
    std::string out;
    // The path follows the same rule as the names: byte 0xE9 alone is not well-formed UTF-8, so
    // the hexadecimal bytes of the whole path are added.
    JsonModel list(out, "d/\xe9.md2");
    list.addName(1, R"(C:\x "y")");
    list.addName(2, "\x01\xff\xc3\xa9\xc3");
    // Four cases in one name: a control character is escaped, 0xFF is replaced, C3 A9 is a valid
    // character and is kept, and the lone C3 at the end is replaced.
    list.addName(3, "");
    list.finish();
    JsonModel check(out, "a.md2");
    check.addCheck(1, "a.pcx", {SkinStatus::extension, "b/a.png"});
    // For a missing skin, found is null and not an empty string.
    check.addCheck(2, "z", {SkinStatus::missing, ""});
    check.addCheck(3, "\xff", {SkinStatus::letterCase, "b/\xff"});
    check.finish();
    appendJsonError(out, "r.md2", "Skin table overlaps the header");
    JsonModel none(out, "n.md2");
    none.finish();
    // A byte of no well-formed character is U+FFFD in the string, and the exact bytes are beside it.
    EXPECT_EQ(out, R"({"path":"d/�.md2","path_bytes":"642fe92e6d6432","skins":[)"
                   R"({"number":1,"name":"C:\\x \"y\""},)"
                   R"({"number":2,"name":"\u0001�é�","bytes":"01ffc3a9c3"},)"
                   R"({"number":3,"name":""}]})" "\n"
                   R"({"path":"a.md2","skins":[{"number":1,"name":"a.pcx","status":"ext","found":"b/a.png"},)"
                   R"({"number":2,"name":"z","status":"missing","found":null},)"
                   R"({"number":3,"name":"�","bytes":"ff","status":"case","found":"b/�","found_bytes":"622fff"}]})" "\n"
                   R"({"path":"r.md2","error":"Skin table overlaps the header"})" "\n"
                   R"({"path":"n.md2","skins":[]})" "\n");
}

TEST(BatchText, NearestWord)
{
    constexpr std::array<std::string_view, 3> commands = {"list", "check", "rewrite"};
    // Letter case is ignored, and one slip is forgiven, be it two swapped letters, a missing one
    // or a wrong one. "ls" lacks two letters of "list" and gets no suggestion.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"lsit", "list"}, {"lis", "list"}, {"LIST", "list"}, {"chekc", "check"}, {"rewirte", "rewrite"},
        {"rewrit", "rewrite"}, {"frobnicate", ""}, {"ls", ""}, {"x", ""}, {"", ""}, {"lost", "list"},
    };
    for (const auto& [word, nearest] : cases) {
        EXPECT_EQ(nearestWord(word, commands), nearest) << word;
    }
}

TEST(BatchText, Summaries)
{
    Tally rewrite{.models = 200, .names = 396, .changedModels = 198, .refused = 2};
    EXPECT_EQ(summaryLine(Command::rewrite, false, rewrite), "rewrote 198 of 200 models, 396 names; 2 refused\n");
    EXPECT_EQ(summaryLine(Command::rewrite, true, rewrite), "would rewrite 198 of 200 models, 396 names; 2 refused\n");
    EXPECT_FALSE(rewrite.allWell(Command::rewrite));
    // The trouble counts follow in a fixed order, and a count of one makes "model" and "name"
    // singular.
    Tally one{.models = 1, .names = 1, .changedModels = 1, .failed = 1, .unreadable = 3, .interrupted = true};
    EXPECT_EQ(summaryLine(Command::rewrite, false, one),
              "rewrote 1 of 1 model, 1 name; 1 failed; 3 not read; interrupted\n");
    Tally passedOver{.models = 1, .names = 2, .changedModels = 1, .archivesPassedOver = 1};
    EXPECT_EQ(summaryLine(Command::rewrite, false, passedOver),
              "rewrote 1 of 1 model, 2 names; 1 archive passed over (name them as PATH or give --archives)\n");
    // Counts of zero are left out after the semicolon, but zero names are still stated, in the
    // plural.
    Tally list{.models = 3, .names = 0};
    EXPECT_EQ(summaryLine(Command::list, false, list), "listed 3 models, 0 names\n");
    EXPECT_TRUE(list.allWell(Command::list));
    // The seven slots follow the order of the words in the line, from found to missing.
    Tally check{.models = 2, .names = 7, .byStatus = {1, 1, 1, 1, 1, 1, 1}};
    EXPECT_EQ(summaryLine(Command::check, false, check),
              "checked 2 models, 7 names: 1 found, 1 case, 1 ext, 1 slashes, 1 prefix, 1 empty, 1 missing\n");
    EXPECT_FALSE(check.allWell(Command::check));
    // Both names are in the first slot, found, so the check counts as well.
    Tally allFound{.models = 2, .names = 2, .byStatus = {2}};
    EXPECT_TRUE(allFound.allWell(Command::check));
}

TEST(BatchText, ProgressLineFitsAndCovers)
{
    std::size_t previous = 0;
    EXPECT_EQ(progressLine(3, 0, "a/b.md2", 80, previous), "\r3 models: a/b.md2");
    // The width leaves out the carriage return: ten characters of count and seven of path.
    EXPECT_EQ(previous, 17U);
    // This text is 15 wide, so two spaces cover the rest of the 17 before it.
    EXPECT_EQ(progressLine(4, 0, "c.md2", 80, previous), "\r4 models: c.md2  ");
    // The path loses its front and keeps the file name, and the line comes to 23, one less than
    // the width of 24.
    EXPECT_EQ(progressLine(5, 0, "dir/very/long/path/model.md2", 24, previous), "\r5 models: .../model.md2");
    EXPECT_EQ(progressClear(previous), "\r" + std::string(23, ' ') + "\r");
    EXPECT_EQ(previous, 0U);
    // With a total, 20 cells show the share done, rounded down: a third of 20 is 6 full cells.
    EXPECT_EQ(progressLine(1, 3, "a.md2", 80, previous), "\r[######..............] 1/3: a.md2");
    EXPECT_EQ(progressLine(3, 3, "b.md2", 80, previous), "\r[####################] 3/3: b.md2");
    // More models than counted (the tree grew meanwhile): the count alone.
    EXPECT_EQ(progressLine(4, 3, "c.md2", 80, previous), "\r4 models: c.md2                  ");
}

} // namespace
} // namespace pathmend::batch
