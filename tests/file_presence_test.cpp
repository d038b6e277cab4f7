#include "file_names/file_presence.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace pathmend {
namespace {

class ListedEntries final : public DirectorySearch {
public:
    explicit ListedEntries(std::vector<DirectoryEntry> entries) : entries_(std::move(entries)) {}
    std::optional<unsigned> attributesAt(const std::string& /*path*/) override { return std::nullopt; }
    std::vector<DirectoryEntry> find(std::string_view /*pattern*/) override { return entries_; }

private:
    std::vector<DirectoryEntry> entries_;
};

TEST(FileExists, FirstPlainFileWins)
{
    using namespace attribute;
    struct Case {
        std::vector<DirectoryEntry> entries;
        std::string found;
    };
    const Case cases[] = {
        {{{"plain", 0, "plain"}}, "plain"},
        {{{"ro", kReadOnly, "ro"}}, "ro"},
        {{{"archived", kArchive | kReadOnly, "archived"}}, "archived"},
        {{{"compressed", 0x800, "compressed"}}, "compressed"},
        {{{".hidden", kHidden | kArchive, ".hidden"}, {"visible", kArchive, "visible"}}, "visible"},
        {{{"sys", kSystem, "sys"}, {"dir", kDirectory, "dir"}, {"label", kVolumeLabel, "label"}, {"other", 64, "other"}}, ""},
        {{}, ""},
    };
    for (const Case& c : cases) {
        ListedEntries search(c.entries);
        EXPECT_EQ(fileExists("pattern", search), c.found);
    }
}

// Entries found by direct look-up, and a listing whose use is counted.
class CountedLookups final : public DirectorySearch {
public:
    CountedLookups(std::map<std::string, unsigned> direct, std::vector<DirectoryEntry> listed)
        : direct_(std::move(direct))
        , listed_(std::move(listed))
    {
    }
    std::optional<unsigned> attributesAt(const std::string& path) override
    {
        const auto found = direct_.find(path);
        return found == direct_.end() ? std::nullopt : std::optional<unsigned>(found->second);
    }
    std::vector<DirectoryEntry> find(std::string_view /*pattern*/) override
    {
        ++listings;
        return listed_;
    }
    bool mayBePattern(std::string_view name) override { return patterns && !name.empty(); }
    int listings = 0;
    bool patterns = true;

private:
    std::map<std::string, unsigned> direct_;
    std::vector<DirectoryEntry> listed_;
};

TEST(ResolveModelFile, DirectLookUpsComeBeforeAnyListing)
{
    using namespace attribute;
    struct Case {
        std::map<std::string, unsigned> direct;
        std::vector<DirectoryEntry> listed;
        std::optional<std::string> found;
        int listings;
    };
    const std::vector<DirectoryEntry> twins{{"X.MD2", kDirectory, "d/X.MD2"}, {"x.Md2", kArchive, "d/x.Md2"}};
    const Case cases[] = {
        {{{"d/X.MD2", kArchive}, {"d/x.md2", kArchive}}, twins, "d/X.MD2", 0},
        {{{"d/X.MD2", kReadOnly | kArchive}}, twins, "d/X.MD2", 0},
        {{{"d/x.md2", kArchive}}, twins, "d/x.md2", 0},
        {{{"d/X.MD2", kDirectory}}, twins, "d/x.Md2", 1},
        {{{"d/X.MD2", kSystem}, {"d/x.md2", kHidden}}, twins, "d/x.Md2", 1},
        {{}, {{"X.MD2", kDirectory, "d/X.MD2"}}, std::nullopt, 1},
    };
    for (const Case& c : cases) {
        CountedLookups lookups(c.direct, c.listed);
        EXPECT_EQ(resolveModelFile("d/X.MD2", lookups), c.found);
        EXPECT_EQ(lookups.listings, c.listings);
    }
}

TEST(ResolveModelFile, AWildcardNameIsAPatternOnlyWhereTheSearchTakesItAsOne)
{
    using namespace attribute;
    const std::vector<DirectoryEntry> listed{{"ab.md2", kArchive, "ab.md2"}};
    CountedLookups patterns({}, listed);
    EXPECT_EQ(resolveModelFile("??.md2", patterns), "??.md2");
    // Not a pattern: looked up as a name only, never matched against a listing.
    CountedLookups names({}, listed);
    names.patterns = false;
    EXPECT_EQ(resolveModelFile("??.md2", names), std::nullopt);
    EXPECT_EQ(names.listings, 0);
    CountedLookups named({{"??.md2", 0}}, listed);
    named.patterns = false;
    EXPECT_EQ(resolveModelFile("??.md2", named), "??.md2");
    EXPECT_EQ(named.listings, 0);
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

TEST(SplitAtLastComponent, CutsAfterTheLastSeparatorGiven)
{
    const std::tuple<std::string_view, std::string_view, std::string_view, std::string_view> cases[] = {
        {"tris.md2", "/", "", "tris.md2"},
        {"models/a/tris.md2", "/", "models/a/", "tris.md2"},
        {"/tris.md2", "/", "/", "tris.md2"},
        {"models/", "/", "models/", ""},
        {"a\\b.md2", "/", "", "a\\b.md2"},      // a backslash is part of a POSIX name
        {"c:\\m\\b.md2", "/\\:", "c:\\m\\", "b.md2"},
        {"c:b.md2", "/\\:", "c:", "b.md2"},
    };
    for (const auto& [path, separators, directory, last] : cases) {
        const PathSplit split = splitAtLastComponent(path, separators);
        EXPECT_EQ(split.directory, directory) << path;
        EXPECT_EQ(split.last, last) << path;
    }
}

} // namespace
} // namespace pathmend
