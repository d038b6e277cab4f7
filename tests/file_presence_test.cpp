#include "file_names/file_presence.h"

#include <gtest/gtest.h>

#include <optional>

#include "memory_file_system.h"

namespace pathmend {
namespace {

bool anyPattern(std::string_view name)
{
    return !name.empty();
}

bool noPattern(std::string_view /*name*/)
{
    return false;
}

TEST(FileExists, FirstPlainFileWins)
{
    testing::MemoryFileSystem files;
    files.addFile("d/.a.md2");
    files.addFile("d/b.md2");
    files.addFile("d/hid.md2");
    files.makeHidden("d/hid.md2"); // a hidden or system file on Windows
    files.addDirectory("d/dir.md2");
    files.addOther("d/dev.md2");
    files.addLink("d/link.md2", "b.md2");
    files.addLink("d/dangling.md2", "none");
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"d/b.md2", "b.md2"},   {"d/B.MD2", "b.md2"},     {"d/*.md2", "b.md2"}, {"d/.a.md2", ""},
        {"d/hid.md2", ""},      {"d/dir.md2", ""},        {"d/dev.md2", ""},    {"d/link.md2", "link.md2"},
        {"d/dangling.md2", ""}, {"d/?i?.md2", ""},        {"e/b.md2", ""},      {"D/*", "b.md2"},
    };
    for (const auto& [pattern, found] : cases) {
        EXPECT_EQ(fileExists(pattern, files, kPosixPaths), found) << pattern;
    }
}

TEST(ResolveModelFile, DirectLookUpsComeBeforeAnyListing)
{
    struct Case {
        std::vector<std::string_view> files;
        std::vector<std::string_view> directories;
        std::optional<std::string> found;
        int listings; // directories listed
    };
    const Case cases[] = {
        {{"d/X.MD2", "d/x.md2", "d/x.Md2"}, {}, "d/X.MD2", 0},
        {{"d/x.md2", "d/x.Md2"}, {}, "d/x.md2", 0},
        {{"d/x.Md2"}, {"d/X.MD2"}, "d/x.Md2", 2}, // the current directory, then d
        {{}, {"d/X.MD2"}, std::nullopt, 2},
    };
    for (const Case& c : cases) {
        testing::MemoryFileSystem files;
        for (const std::string_view file : c.files) {
            files.addFile(file);
        }
        for (const std::string_view directory : c.directories) {
            files.addDirectory(directory);
        }
        EXPECT_EQ(resolveModelFile("d/X.MD2", files, anyPattern, kPosixPaths), c.found);
        EXPECT_EQ(files.listCalls, c.listings);
    }
}

TEST(ResolveModelFile, AWildcardNameIsAPatternOnlyWhereTheSearchTakesItAsOne)
{
    testing::MemoryFileSystem files;
    files.addFile("ab.md2");
    EXPECT_EQ(resolveModelFile("??.MD2", files, anyPattern, kPosixPaths), "??.md2");
    // Not a pattern: looked up as a name only, never matched against a listing.
    EXPECT_EQ(resolveModelFile("??.md2", files, noPattern, kPosixPaths), std::nullopt);
    files.addFile("??.md2");
    files.listCalls = 0;
    EXPECT_EQ(resolveModelFile("??.md2", files, noPattern, kPosixPaths), "??.md2");
    EXPECT_EQ(files.listCalls, 0);
}

TEST(ResolveModelFile, DirectoriesReachedUnderManyNamesAreSearchedOnce)
{
    // "a" and "A" both lead back to the same directory: 31 levels of them make 2^31 spellings of
    // one directory, each tried at most once.
    testing::MemoryFileSystem files;
    files.addLink("a", ".");
    files.addLink("A", ".");
    std::string typed;
    for (int level = 0; level < 31; ++level) {
        typed += "A/";
    }
    EXPECT_EQ(resolveModelFile(typed + "x.md2", files, anyPattern, kPosixPaths), std::nullopt);
    EXPECT_LT(files.statusCalls + files.listCalls, 5000);
    // Found behind the first spelling that leads to it.
    files.addFile("x.Md2");
    EXPECT_EQ(resolveModelFile(typed + "X.MD2", files, anyPattern, kPosixPaths), typed + "x.Md2");
}

} // namespace
} // namespace pathmend
