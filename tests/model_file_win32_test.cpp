// The model file on Windows: a file marked read-only is read but never written.
#include "model_file/disk_model_file.h"

#include <gtest/gtest.h>

#include <array>
#include <fcntl.h>
#include <io.h>
#include <string>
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
    // The attribute alone does not prove that writing is refused, so an open for reading and
    // writing is tried first. A descriptor of 0 or more means it was let through; then it is
    // closed and the attribute cleared, since the refusals below could not happen.
    const int probe = ::_open(path.c_str(), _O_RDWR | _O_BINARY);
    if (probe >= 0) {
        ::_close(probe);
        ::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        GTEST_SKIP() << "the system lets this user write a read-only file (Wine run as root)";
    }

    DiskModelFile file;
    // Asking for update access must still succeed on a file that can only be read; the refusal
    // comes with the write, not with the open.
    ASSERT_EQ(file.open(path, FileAccess::update), FileResult::ok);
    std::array<unsigned char, 4> magic{};
    EXPECT_EQ(file.readAt(0, magic), 4U);
    EXPECT_EQ(std::string(magic.begin(), magic.end()), "IDP2");
    std::array<unsigned char, 64> field{};
    field[0] = 'q';
    EXPECT_EQ(file.writeAt(4, field), FileResult::ioError);
    EXPECT_EQ(file.failureReason(), "Permission denied");
    EXPECT_EQ(file.close(), FileResult::ok);
    EXPECT_EQ(readFile(path), original);
    ::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

} // namespace
} // namespace pathmend
