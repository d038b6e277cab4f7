// The presence test on a POSIX file system: what counts as a plain file, the order of a
// wildcard search, and names that differ only in letter case.
#include "io/file_presence.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "temp_dir.h"

namespace pathmend {
namespace {

using testing::TempDir;
using testing::writeFile;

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
