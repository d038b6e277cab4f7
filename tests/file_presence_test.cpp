#include "io/file_presence.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "temp_dir.h"

namespace pathmend {
namespace {

using testing::TempDir;
using testing::writeFile;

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

class PosixDirectory : public ::testing::Test {
protected:
    std::string find(const std::string& pattern) { return fileExists(dir / pattern, kModelFileMask); }
    TempDir dir;
};

TEST_F(PosixDirectory, OnlyPlainFilesPass)
{
    writeFile(dir / "plain.md2", "x");
    writeFile(dir / ".hidden.md2", "x");
    std::filesystem::create_directory(dir.path() / "folder.md2");
    ASSERT_EQ(::mkfifo((dir / "pipe.md2").c_str(), 0600), 0);
    std::filesystem::create_symlink(dir / "plain.md2", dir.path() / "link.md2");
    std::filesystem::create_symlink(dir / "gone.md2", dir.path() / "dangling.md2");

    EXPECT_EQ(find("plain.md2"), "plain.md2");
    EXPECT_EQ(find(".hidden.md2"), "");
    EXPECT_EQ(find("folder.md2"), "");
    EXPECT_EQ(find("pipe.md2"), "");
    EXPECT_EQ(find("link.md2"), "link.md2");
    EXPECT_EQ(find("dangling.md2"), "");
    EXPECT_EQ(find("."), "");
    EXPECT_EQ(find("missing-dir/plain.md2"), "");
}

TEST_F(PosixDirectory, WildcardsTakeEntriesInByteOrder)
{
    writeFile(dir / ".a.md2", "x");
    writeFile(dir / "b.md2", "x");
    writeFile(dir / "c.md2", "x");
    EXPECT_EQ(find("*.md2"), "b.md2");
    EXPECT_EQ(find("?.MD2"), "b.md2");
    EXPECT_EQ(find(".*"), "");
}

TEST_F(PosixDirectory, NamesResolveWithoutRegardToCaseExactFirst)
{
    std::filesystem::create_directories(dir.path() / "Models" / "Soldier");
    writeFile((dir.path() / "Models" / "Soldier" / "Tris.MD2").string(), "x");
    EXPECT_EQ(find("models/soldier/tris.md2"), "Tris.MD2");

    writeFile(dir / "Twin.md2", "x");
    writeFile(dir / "twin.md2", "x");
    EXPECT_EQ(find("twin.md2"), "twin.md2");
    EXPECT_EQ(find("TWIN.md2"), "Twin.md2");
}

TEST_F(PosixDirectory, SecondSearchIsIndependentOfTheFirst)
{
    writeFile(dir / "a.md2", "x");
    writeFile(dir / "b.md2", "x");
    EXPECT_EQ(find("a.md2"), "a.md2");
    EXPECT_EQ(find("b.md2"), "b.md2");
}

} // namespace
} // namespace pathmend
