// The leading absolute parts the check tries to remove from a name that is not found as stored.
#include "batch/name_prefixes.h"

#include <gtest/gtest.h>

namespace pathmend::batch {
namespace {

TEST(NamePrefixes, AbsolutePartsMostTellingFirst)
{
    struct Case {
        std::string name;
        std::vector<std::string> baseNames;
        std::vector<std::string_view> prefixes;
    };
    const std::vector<Case> cases = {
        {R"(C:\Users\art\q2\baseq2\models\a.pcx)", {"baseq2"}, {R"(C:\Users\art\q2\baseq2\)", R"(C:\)"}},
        {R"(c:/q2/BASEQ2/models/a.pcx)", {"mymod", "baseq2"}, {"c:/q2/BASEQ2/", "c:/"}},
        {"/home/art/baseq2//models/a.pcx", {"baseq2"}, {"/home/art/baseq2//", "/"}},
        {"/baseq2/x/baseq2/a.pcx", {"baseq2"}, {"/baseq2/", "/baseq2/x/baseq2/", "/"}}, // each, from the first
        {R"(\\server\share\a.pcx)", {}, {R"(\\)"}},
        {"models/baseq2", {"baseq2"}, {}},     // nothing would be left after it
        {"models/a.pcx", {"baseq2"}, {}},      // relative already
        {"C:", {}, {}},
        {"C:a.pcx", {}, {"C:"}},               // a drive's current directory
        {"baseq2x/a.pcx", {"baseq2"}, {}},     // whole components only
        {"", {"baseq2"}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(absolutePrefixes(c.name, c.baseNames), c.prefixes) << c.name;
    }
}

TEST(NamePrefixes, BaseDirectoryNames)
{
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"q2/baseq2", "baseq2"}, {"q2/baseq2/", "baseq2"}, {R"(C:\q2\baseq2\)", "baseq2"}, {"baseq2", "baseq2"},
        {".", ""}, {"../..", ""}, {"/", ""}, {"C:", ""}, {"", ""},
    };
    for (const auto& [base, name] : cases) {
        EXPECT_EQ(baseDirectoryName(base), name) << base;
    }
}

} // namespace
} // namespace pathmend::batch
