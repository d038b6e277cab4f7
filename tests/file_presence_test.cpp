#include "io/file_presence.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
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
    std::optional<unsigned> attributesAt(const std::string& /*path*/) override { return std::nullopt; }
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
        EXPECT_EQ(fileExists("pattern", kModelFileMask, search), c.found);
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
    int listings = 0;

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
        EXPECT_EQ(resolveModelFile("d/X.MD2", kModelFileMask, lookups), c.found);
        EXPECT_EQ(lookups.listings, c.listings);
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

TEST_F(PosixDirectory, NamesMatchWithoutRegardToCase)
{
    std::filesystem::create_directories(dir.path() / "Models" / "Soldier");
    writeFile((dir.path() / "Models" / "Soldier" / "Tris.MD2").string(), "x");
    EXPECT_EQ(find("models/soldier/tris.md2"), "Tris.MD2");
}

TEST_F(PosixDirectory, ModelFileResolvesAsTypedThenLowerCasedThenIgnoringCase)
{
    for (const char* name : {"Model.MD2", "model.md2", "Sub/m.md2", "sub/m.md2", "x.Md2", "pipe.MD2", "gone.MD2",
                             "Only.Md2", "AB.md2", "Ab.md2", "Deep/Tris.MD2"}) {
        std::filesystem::create_directories((dir.path() / name).parent_path());
        writeFile(dir / name, name);
    }
    std::filesystem::create_directory(dir.path() / "X.MD2");
    ASSERT_EQ(::mkfifo((dir / "Pipe.md2").c_str(), 0600), 0);
    std::filesystem::create_symlink(dir / "nowhere", dir.path() / "Gone.md2");

    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"Model.MD2", "Model.MD2"},         // as typed, though its lower-cased twin exists too
        {"model.md2", "model.md2"},
        {"MODEL.md2", "model.md2"},         // lower-cased
        {"Sub/m.md2", "Sub/m.md2"},
        {"sub/m.md2", "sub/m.md2"},
        {"X.MD2", "x.Md2"},                 // a directory never qualifies
        {"x.md2", "x.Md2"},
        {"Pipe.md2", "pipe.MD2"},           // nor a FIFO
        {"Gone.md2", "gone.MD2"},           // nor a dangling link
        {"ONLY.md2", "Only.Md2"},
        {"aB.md2", "AB.md2"},               // the first in byte order
        {"DEEP/TRIS.MD2", "Deep/Tris.MD2"}, // directory by directory
        {"missing.md2", std::nullopt},
        {"*.MD2", "*.md2"},                 // a pattern stands for itself once something matches
        {"none*.md2", std::nullopt},
    };
    // Relative names, as typed on a command line: the lower-cased name lower-cases every
    // component, so the scratch directory's own name must not be part of it.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    for (const auto& [typed, expected] : cases) {
        EXPECT_EQ(resolveModelFile(typed, kModelFileMask), expected) << typed;
    }
    std::filesystem::current_path(before);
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
