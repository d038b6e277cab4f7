#include "io/file_presence.h"

#include <gtest/gtest.h>

namespace pathmend {
namespace {

class ListedEntries final : public DirectorySearch {
public:
    explicit ListedEntries(std::vector<DirectoryEntry> entries) : entries_(std::move(entries)) {}
    std::vector<DirectoryEntry> find(std::string_view /*pattern*/) override { return entries_; }

private:
    std::vector<DirectoryEntry> entries_;
};

TEST(FileExists, FirstEntryInsideTheMaskWins)
{
    using namespace attribute;
    struct Case {
        std::vector<DirectoryEntry> entries;
        std::string found;
    };
    const Case cases[] = {
        {{{"plain", 0}}, "plain"},
        {{{"ro", kReadOnly}}, "ro"},
        {{{"archived", kArchive | kReadOnly}}, "archived"},
        {{{"compressed", 0x800}}, "compressed"},
        {{{".hidden", kHidden | kArchive}, {"visible", kArchive}}, "visible"},
        {{{"sys", kSystem}, {"dir", kDirectory}, {"label", kVolumeLabel}, {"other", 64}}, ""},
        {{}, ""},
    };
    for (const Case& c : cases) {
        ListedEntries search(c.entries);
        EXPECT_EQ(fileExists("pattern", kModelFileMask, search), c.found);
    }
}

TEST(FileExists, EffectiveMaskAddsArchiveUnlessDirectoriesAreAsked)
{
    EXPECT_EQ(effectiveMask(33) & 0xFFU, 33U);
    EXPECT_EQ(effectiveMask(1) & 0xFFU, 33U);
    EXPECT_EQ(effectiveMask(16) & 0xFFU, 16U);
    EXPECT_EQ(effectiveMask(0) & ~0xFFU, ~0xFFU);
}

TEST(WildcardMatch, StarsAndQuestionMarksWithoutRegardToCase)
{
    const std::tuple<std::string, std::string, bool> cases[] = {
        {"*.md2", "Tris.MD2", true},  {"t?is.md2", "tris.md2", true}, {"t?is.md2", "tis.md2", false},
        {"*", "", true},              {"a*b*c", "aXXbYYc", true},     {"a*b*c", "aXXbYY", false},
        {"*a*a*a*b", std::string(40, 'a'), false}, {"\xC4*", "\xC4x", true}, {"\xE4", "\xC4", false},
    };
    for (const auto& [pattern, name, matches] : cases) {
        EXPECT_EQ(wildcardMatch(pattern, name), matches) << pattern << " " << name;
    }
}

} // namespace
} // namespace pathmend
