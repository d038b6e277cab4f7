// The presence test on a POSIX file system: what counts as a plain file, the order of a
// wildcard search, and names that differ only in letter case.
#include "file_names/file_presence.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include "temp_dir.h"

namespace pathmend {
namespace {

using testing::TempDir;
using testing::writeFile;

class PosixDirectory : public ::testing::Test {
protected:
    std::string find(const std::string& pattern) { return fileExists(dir / pattern); }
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
        EXPECT_EQ(resolveModelFile(typed), expected) << typed;
    }
    std::filesystem::current_path(before);
}

TEST_F(PosixDirectory, TheCaseWalkTriesEveryVariantOfEachDirectory)
{
    // Each layout's files, its empty directories, the name typed, and the entry it resolves to:
    // a variant of a directory whose subtree has no such file gives way to the next in byte order.
    struct Case {
        std::vector<std::string> files;
        std::vector<std::string> directories;
        std::string typed;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {{"Sub/M.md2"}, {"sub"}, "sub/m.md2", "Sub/M.md2"},
        {{"Sub/M.md2"}, {"sub"}, "SUB/m.md2", "Sub/M.md2"},
        {{"sub/M.md2"}, {"Sub"}, "SUB/m.md2", "sub/M.md2"},
        {{"a/B/m.md2"}, {"A/b", "A/B"}, "a/b/m.md2", "a/B/m.md2"},
        {{"A/b/m.md2", "a/B/m.md2"}, {}, "a/b/M.md2", "A/b/m.md2"}, // the first in byte order
        {{"sub/M.md2"}, {"Sub/m.md2"}, "SUB/m.md2", "sub/M.md2"}, // a directory does not qualify
        {{"Sub/x.md2"}, {"sub"}, "sub/m.md2", std::nullopt},
    };
    const std::filesystem::path before = std::filesystem::current_path();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        TempDir layout;
        for (const std::string& directory : c.directories) {
            std::filesystem::create_directories(layout.path() / directory);
        }
        for (const std::string& name : c.files) {
            std::filesystem::create_directories((layout.path() / name).parent_path());
            writeFile(layout / name, name);
        }
        std::filesystem::current_path(layout.path());
        EXPECT_EQ(resolveModelFile(c.typed), c.expected);
        std::filesystem::current_path(before);
    }
}

} // namespace
} // namespace pathmend
