// Reading a plan: the lines --dry-run prints read back to the bytes they were printed from (names
// in a code page too), a line that cannot be read stops the reading with its number, and the
// lines are gathered by model.
#include "batch/plan.h"

#include <gtest/gtest.h>

#include <string>

#include "batch/batch_text.h"
#include "batch/name_escape.h"
#include "code_page_forms.h"

namespace pathmend::batch {
namespace {

std::string lineOf(std::string_view path, std::uint32_t skin, std::string_view oldName, std::string_view newName)
{
    std::string line;
    appendChangeLine(line, path, skin, oldName, newName);
    return line;
}

TEST(Plan, PrintedLinesReadBackToTheirBytesGatheredByModel)
{
    const std::string odd = "a\tb\\c\n\x01\xff\xc2\x9b";  // escaped every way the printing escapes
    const std::string longest(63, 'n');
    const std::string fullField(64, 'o'); // a stored name with no terminator: an OLD only
    const std::string text = lineOf("m/b.md2", 3, "x", "y")
                           + lineOf(odd + ".md2", 1, odd, odd + "!")
                           + "\n\r\n" // empty lines
                           + lineOf("m/b.md2", 1, fullField, longest)
                           + lineOf("m/b.md2", 3, "x", "y") // the same line again
                           + "pak0.pak:models/x.md2\t2\tmodels\\\\X.PCX\t\r\n" // CRLF, and NEW empty
                           + "last.md2\t4294967295\ta\tb";            // no line end
    const PlanReading reading = parsePlan(text, testing::bytesForms());
    ASSERT_EQ(reading.problem, "");
    const Plan& plan = reading.plan;
    ASSERT_EQ(plan.models.size(), 4U);
    EXPECT_EQ(plan.models[0].path, "m/b.md2");
    ASSERT_EQ(plan.models[0].renames.size(), 2U);
    EXPECT_EQ(plan.models[0].renames[0].skin, 1U); // by skin number
    EXPECT_EQ(plan.models[0].renames[0].oldName, fullField);
    EXPECT_EQ(plan.models[0].renames[0].newName, longest);
    EXPECT_EQ(plan.models[0].renames[1].newName, "y");
    EXPECT_EQ(plan.models[1].path, odd + ".md2");
    EXPECT_EQ(plan.models[1].renames[0].oldName, odd);
    EXPECT_EQ(plan.models[1].renames[0].newName, odd + "!");
    EXPECT_EQ(plan.models[2].path, "pak0.pak:models/x.md2");
    EXPECT_EQ(plan.models[2].renames[0].oldName, "models\\X.PCX");
    EXPECT_EQ(plan.models[2].renames[0].newName, "");
    EXPECT_EQ(plan.models[3].renames[0].skin, 4294967295U);
    EXPECT_EQ(plan.find("m/b.md2"), &plan.models[0]);
    EXPECT_EQ(plan.find("m/B.md2"), nullptr);
    EXPECT_EQ(plan.models[0].find(3), &plan.models[0].renames[1]);
    EXPECT_EQ(plan.models[0].find(2), nullptr);

    EXPECT_TRUE(parsePlan("").plan.models.empty());
    // A path may start with U+FEFF, so a byte-order mark is no mark here.
    const std::string marked = "\xEF\xBB\xBFm.md2";
    EXPECT_EQ(parsePlan(lineOf(marked, 1, "a", "b"), testing::bytesForms()).plan.models.at(0).path, marked);
    EXPECT_EQ(parsePlan("\n\n").problem, "");
}

TEST(Plan, AFileSavedWithAByteOrderMarkReadsAsWithoutOne)
{
    const std::string line = lineOf("m.md2", 1, "a", "b");
    const PlanReading marked = parsePlanFile("\xEF\xBB\xBF" + line, testing::bytesForms());
    ASSERT_EQ(marked.problem, "");
    EXPECT_EQ(marked.plan.models.at(0).path, "m.md2");
    for (const std::string mark : {"\xFF\xFE", "\xFE\xFF"}) {
        const PlanReading wide = parsePlanFile(mark + std::string("m\0.\0", 4), testing::bytesForms());
        EXPECT_EQ(wide.problem, "the plan is UTF-16 text; save it as UTF-8");
        EXPECT_EQ(wide.problemLine, 1U);
        EXPECT_TRUE(wide.plan.models.empty());
    }
}

TEST(Plan, ALineThatCannotBeReadStopsTheReadingWithItsNumber)
{
    struct Case {
        std::string line;
        std::string problem;
    };
    const std::string good = "m.md2\t1\ta\tb\n";
    const Case cases[] = {
        {"m.md2\t1\ta", "holds 3 fields, not the 4 of PATH<TAB>N<TAB>OLD<TAB>NEW"},
        {"m.md2\t1\ta\tb\tc", "holds 5 fields, not the 4 of PATH<TAB>N<TAB>OLD<TAB>NEW"},
        {"m.md2 1 a b", "holds 1 field, not the 4 of PATH<TAB>N<TAB>OLD<TAB>NEW"},
        {"m.md2\t0\ta\tb", "N must be a skin number, 1 or more, in decimal digits"},
        {"m.md2\t01\ta\tb", "N must be a skin number, 1 or more, in decimal digits"},
        {"m.md2\t+1\ta\tb", "N must be a skin number, 1 or more, in decimal digits"},
        {"m.md2\t\ta\tb", "N must be a skin number, 1 or more, in decimal digits"},
        {"m.md2\tone\ta\tb", "N must be a skin number, 1 or more, in decimal digits"},
        {"m.md2\t4294967296\ta\tb", "N must be a skin number, 1 or more, in decimal digits"},
        {"m.md2\t1\ta\\qb\tb", "OLD holds a backslash that starts no escape (\\\\ \\t \\n \\r \\xHH)"},
        {"m.md2\t1\ta\tb\\x4", "NEW holds a backslash that starts no escape (\\\\ \\t \\n \\r \\xHH)"},
        {"m.md2\\\t1\ta\tb", "PATH holds a backslash that starts no escape (\\\\ \\t \\n \\r \\xHH)"},
        {"\t1\ta\tb", "PATH is empty"},
        {"m\\x00.md2\t1\ta\tb", "PATH holds a NUL byte"},
        {"m.md2\t1\ta\t" + std::string(64, 'n'), "NEW is 64 bytes, longer than 63"},
        {"m.md2\t1\t" + std::string(65, 'o') + "\tb", "OLD is 65 bytes, longer than 64"},
        {"m.md2\t1\ta\tb\\x00c", "NEW holds a NUL byte, which ends a stored name"},
        {"m.md2\t1\ta\\x00\tb", "OLD holds a NUL byte, which ends a stored name"},
        {"m.md2\t1\ta\tc", "skin 1 of this path is renamed on line 1 already, differently"},
        {"m.md2\t1\tz\tb", "skin 1 of this path is renamed on line 1 already, differently"},
    };
    for (const Case& c : cases) {
        // The bad line is the third; a bad line after it is never reached, and no plan is kept.
        const PlanReading reading = parsePlan(good + "\n" + c.line + "\nm.md2\t0\tx\ty\n");
        EXPECT_EQ(reading.problem, c.problem) << c.line;
        EXPECT_EQ(reading.problemLine, 3U) << c.line;
        EXPECT_TRUE(reading.plan.models.empty());
    }
}

TEST(Plan, NamesInACodePageReadBackToTheStoredBytes)
{
    struct Case {
        std::string stored;  // the name as the model stores it
        std::string problem; // when it cannot be NEW
    };
    const Case cases[] = {
        {"caf\xe9", ""},
        {std::string(32, '\xe9') + std::string(31, 'x'), ""}, // 63 stored bytes, 95 shown
        {"\x81z\xe9", ""},                                     // no reading: shown as its bytes
        {std::string(64, '\xe9'), "NEW is 64 bytes, longer than 63"},
    };
    for (const Case& c : cases) {
        const std::string shown = testing::latinForms().shown(c.stored);
        const PlanReading reading = parsePlan(lineOf("m.md2", 1, shown, shown), testing::latinForms());
        EXPECT_EQ(reading.problem, c.problem) << shown;
        if (c.problem.empty()) {
            ASSERT_EQ(reading.plan.models.size(), 1U);
            EXPECT_EQ(reading.plan.models[0].renames[0].newName, c.stored);
            EXPECT_EQ(reading.plan.models[0].renames[0].oldName, shown) << "compared as shown";
        }
    }
    // Text no stored name is shown as: a character the code page lacks, a byte that is no UTF-8.
    for (const std::string& text : {std::string("\xe4\xb8\xad"), std::string("caf\\xe9")}) {
        EXPECT_EQ(parsePlan("m.md2\t1\ta\t" + text, testing::latinForms()).problem,
                  "NEW is no name a model can store (on Windows: a character the ANSI code page cannot hold, or a "
                  "plan not saved as UTF-8)")
            << text;
    }
    // Where nothing is converted, those are bytes like any others.
    EXPECT_EQ(parsePlan("m.md2\t1\ta\tcaf\\xe9", testing::bytesForms()).plan.models.at(0).renames.at(0).newName,
              "caf\xe9");
}

} // namespace
} // namespace pathmend::batch
