// Model file behaviour that rests on POSIX file systems: names that differ only in letter case,
// the immutable flag, and a small file system mounted to be filled up.
#include "io/disk_model_file.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <sys/mount.h>

#include "temp_dir.h"

namespace pathmend {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

using Field65 = std::array<unsigned char, 65>;

std::string text(const unsigned char* bytes, std::size_t size)
{
    return {reinterpret_cast<const char*>(bytes), size};
}

class PosixModelFileTest : public ::testing::Test {
protected:
    std::string make(const std::string& bytes, const std::string& name = "model.md2")
    {
        const std::string path = dir / name;
        writeFile(path, bytes);
        return path;
    }

    TempDir dir;
    DiskModelFile file;
};

TEST_F(PosixModelFileTest, OpensWithoutRegardToLetterCase)
{
    std::filesystem::create_directories(dir.path() / "Models" / "Soldier");
    const std::string real = (dir.path() / "Models" / "Soldier" / "Tris.MD2").string();
    writeFile(real, "IDP2");
    ASSERT_EQ(file.open(dir / "models/soldier/tris.md2"), FileResult::ok);
    std::uint32_t magic = 0;
    EXPECT_EQ(file.readInt32(magic), FileResult::ok);
    EXPECT_EQ(magic, 0x32504449U);
    EXPECT_EQ(file.close(), FileResult::ok);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "models")) << "nothing created in another case";
}

TEST_F(PosixModelFileTest, ExactCaseWinsOverOtherCases)
{
    writeFile(dir / "A.md2", "upper");
    writeFile(dir / "a.md2", "lower");
    ASSERT_EQ(file.open(dir / "a.md2"), FileResult::ok);
    Field65 field{};
    EXPECT_EQ(file.readField(field.data(), field.size()), FileResult::ok);
    EXPECT_EQ(text(field.data(), 5), "lower");
}

// A file the user truly cannot write (root ignores permission bits, but not the immutable flag).
class ImmutableFile {
public:
    explicit ImmutableFile(const std::string& path)
        : path_(path)
        , ok_(std::system(("chattr +i '" + path + "' 2>/dev/null").c_str()) == 0)
    {
    }
    ~ImmutableFile()
    {
        if (ok_) {
            [[maybe_unused]] const int ignored = std::system(("chattr -i '" + path_ + "'").c_str());
        }
    }
    ImmutableFile(const ImmutableFile&) = delete;
    ImmutableFile& operator=(const ImmutableFile&) = delete;
    bool ok() const { return ok_; }

private:
    std::string path_;
    bool ok_;
};

TEST_F(PosixModelFileTest, ReadOnlyFileReadsButRefusesEveryWrite)
{
    const std::string original = "IDP2" + std::string(100, 'z');
    const std::string path = make(original);
    ImmutableFile guard(path);
    if (!guard.ok()) {
        GTEST_SKIP() << "the file system cannot make a file immutable here";
    }
    ASSERT_EQ(file.open(path), FileResult::ok);
    EXPECT_TRUE(file.isReadOnly());
    std::uint32_t magic = 0;
    EXPECT_EQ(file.readInt32(magic), FileResult::ok);
    EXPECT_EQ(magic, 0x32504449U);
    Field65 field{};
    field[0] = 'q';
    ASSERT_EQ(file.seek(5), FileResult::ok);
    EXPECT_EQ(file.writeField(field.data(), field.size()), FileResult::ioError);
    EXPECT_FALSE(file.failureReason().empty());
    EXPECT_EQ(file.close(), FileResult::ok);
    EXPECT_EQ(readFile(path), original);
}

TEST_F(PosixModelFileTest, WriteThatCannotReachTheDiskFailsAtClose)
{
    // A tiny file system, filled up: the buffered write only fails when it is flushed at close.
    const std::string mountPoint = dir / "small";
    std::filesystem::create_directory(mountPoint);
    if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=8k") != 0) {
        GTEST_SKIP() << "cannot mount a small file system here";
    }
    const std::string path = mountPoint + "/model.md2";
    writeFile(path, "IDP2");
    writeFile(mountPoint + "/filler", std::string(8192, 'f'));
    ASSERT_EQ(file.open(path), FileResult::ok);
    ASSERT_EQ(file.seek(4097), FileResult::ok);
    Field65 field{};
    field[0] = 'n';
    EXPECT_EQ(file.writeField(field.data(), field.size()), FileResult::ok) << "still in the buffer";
    EXPECT_EQ(file.close(), FileResult::ioError);
    EXPECT_EQ(file.failureReason(), "No space left on device");
    ::umount(mountPoint.c_str());
}

} // namespace
} // namespace pathmend
