// The model file on Windows: a file marked read-only is read but never written.
#include "io/disk_model_file.h"

#include <gtest/gtest.h>

#include <array>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "temp_dir.h"

namespace pathmend {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

TEST(Win32ModelFile, ReadOnlyFileReadsButRefusesEveryWrite)
{
    TempDir dir;
    const std::string path = dir / "model.md2";
    const std::string original = "IDP2" + std::string(100, 'z');
    writeFile(path, original);
    ASSERT_NE(::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY), 0);
    const int probe = ::_open(path.c_str(), _O_RDWR | _O_BINARY);
    if (probe >= 0) {
        ::_close(probe);
        ::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        GTEST_SKIP() << "the system lets this user write a read-only file (Wine run as root)";
    }

    DiskModelFile file;
    ASSERT_EQ(file.open(path), FileResult::ok);
    EXPECT_TRUE(file.isReadOnly());
    std::uint32_t magic = 0;
    EXPECT_EQ(file.readInt32(magic), FileResult::ok);
    EXPECT_EQ(magic, 0x32504449U);
    std::array<unsigned char, 65> field{};
    field[0] = 'q';
    ASSERT_EQ(file.seek(5), FileResult::ok);
    EXPECT_EQ(file.writeBlock(std::span(field).first(64)), FileResult::ioError);
    EXPECT_EQ(file.failureReason(), "Permission denied");
    EXPECT_EQ(file.close(), FileResult::ok);
    EXPECT_EQ(readFile(path), original);
    ::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

} // namespace
} // namespace pathmend
