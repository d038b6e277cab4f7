// Model file behaviour that rests on POSIX file systems: names that differ only in letter case,
// the immutable flag, and a small file system mounted to be filled up.
#include "model_file/disk_model_file.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/mount.h>

#include "model_file_fixture.h"

namespace pathmend {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

using testing::Field65;
using testing::text;
using PosixModelFileTest = testing::ModelFileTest;

TEST_F(PosixModelFileTest, OpensWithoutRegardToLetterCase)
{
    std::filesystem::create_directories(dir.path() / "Models" / "Soldier");
    const std::string real = (dir.path() / "Models" / "Soldier" / "Tris.MD2").string();
    writeFile(real, "IDP2");
    ASSERT_EQ(file.open(dir / "models/soldier/tris.md2", FileAccess::update), FileResult::ok);
    std::array<unsigned char, 4> magic{};
    EXPECT_EQ(file.readAt(0, magic), 4U);
    EXPECT_EQ(text(magic.data(), 4), "IDP2");
    EXPECT_EQ(file.close(), FileResult::ok);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "models")) << "nothing created in another case";
}

TEST_F(PosixModelFileTest, ExactCaseWinsOverOtherCases)
{
    writeFile(dir / "A.md2", "upper");
    writeFile(dir / "a.md2", "lower");
    ASSERT_EQ(file.open(dir / "a.md2", FileAccess::update), FileResult::ok);
    Field65 field{};
    EXPECT_EQ(file.readAt(0, field), 5U);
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
    ASSERT_EQ(file.open(path, FileAccess::update), FileResult::ok);
    std::array<unsigned char, 4> magic{};
    EXPECT_EQ(file.readAt(0, magic), 4U);
    EXPECT_EQ(text(magic.data(), 4), "IDP2");
    Field65 field{};
    field[0] = 'q';
    EXPECT_EQ(file.writeAt(4, std::span(field).first(64)), FileResult::ioError);
    EXPECT_FALSE(file.failureReason().empty());
    EXPECT_EQ(file.close(), FileResult::ok);
    EXPECT_FALSE(file.hasWrittenBytes());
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
    ASSERT_EQ(file.open(path, FileAccess::update), FileResult::ok);
    Field65 field{};
    field[0] = 'n';
    EXPECT_EQ(file.writeAt(4096, std::span(field).first(64)), FileResult::ok) << "still in the buffer";
    EXPECT_EQ(file.close(), FileResult::ioError);
    EXPECT_EQ(file.failureReason(), "No space left on device");
    EXPECT_FALSE(file.hasWrittenBytes()) << "not a byte reached the file";
    ::umount(mountPoint.c_str());
}

TEST_F(PosixModelFileTest, ChangeCheckSeesTheFileReplacedOrRewritten)
{
    namespace fs = std::filesystem;
    struct Case {
        const char* what;
        std::function<void(const std::string& path)> change;
        bool unchanged;
    };
    const auto touch = [](const std::string& path, fs::file_time_type::duration by) {
        fs::last_write_time(path, fs::last_write_time(path) + by);
    };
    const Case cases[] = {
        {"left alone", [](const std::string&) {}, true},
        {"read by another program", [](const std::string& path) { static_cast<void>(readFile(path)); }, true},
        {"truncated in place", [](const std::string& path) { ::truncate(path.c_str(), 0); }, false},
        {"lengthened in place", [](const std::string& path) { ::truncate(path.c_str(), 400); }, false},
        {"same size, new time",
         [&touch](const std::string& path) { touch(path, std::chrono::seconds(5)); }, false},
        {"same size, time a microsecond on",
         [&touch](const std::string& path) { touch(path, std::chrono::microseconds(1)); }, false},
        {"replaced by a copy", [this](const std::string& path) {
             const std::string copy = dir / "copy";
             fs::copy_file(path, copy);
             fs::last_write_time(copy, fs::last_write_time(path));
             fs::rename(copy, path);
         }, false},
        {"removed", [](const std::string& path) { fs::remove(path); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = make(std::string(200, 'm'));
        DiskModelFile model;
        ASSERT_EQ(model.open(path, FileAccess::update), FileResult::ok);
        c.change(path);
        EXPECT_EQ(model.unchangedSinceOpen(), c.unchanged);
        EXPECT_EQ(model.close(), FileResult::ok);
        EXPECT_FALSE(model.unchangedSinceOpen()) << "a closed file answers no";
    }
}

TEST_F(PosixModelFileTest, AListedPathIsOpenedExactlyAndNeverThroughALink)
{
    // A link or another letter case put where the listing saw a regular file is not the file
    // the listing saw.
    make(std::string(200, 'm'), "Upper.MD2");
    std::filesystem::create_symlink("Upper.MD2", dir.path() / "link.md2");
    const int held = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    for (const char* name : {"upper.md2", "link.md2"}) {
        for (const std::int64_t directory : {std::int64_t{-1}, std::int64_t{held}}) {
            const ModelFile::Listed listed{{1, 2}, {directory, name}};
            EXPECT_EQ(file.openListed(dir / name, FileAccess::readOnly, listed), FileResult::notFound) << name;
            EXPECT_FALSE(file.readFailure().empty()) << name;
        }
    }
    ASSERT_EQ(file.openListed(dir / "Upper.MD2", FileAccess::readOnly, {{1, 2}, {}}), FileResult::ok);
    EXPECT_EQ(file.close(), FileResult::ok);
    // In the directory the walk holds, the name alone is opened: the path is only for messages.
    ASSERT_EQ(file.openListed(dir / "elsewhere/none.md2", FileAccess::readOnly, {{1, 2}, {held, "Upper.MD2"}}),
              FileResult::ok);
    std::array<unsigned char, 4> first{};
    EXPECT_EQ(file.readAt(0, first), first.size());
    EXPECT_EQ(first, (std::array<unsigned char, 4>{'m', 'm', 'm', 'm'}));
    EXPECT_EQ(file.close(), FileResult::ok);
    ::close(held);
}

TEST_F(PosixModelFileTest, ChangeCheckFollowsTheNameTheOpenFound)
{
    // Opened through another letter case: the check looks at the entry that was opened.
    const std::string path = make(std::string(200, 'm'), "Upper.MD2");
    ASSERT_EQ(file.open(dir / "upper.md2", FileAccess::readOnly), FileResult::ok);
    EXPECT_TRUE(file.unchangedSinceOpen());
    std::filesystem::remove(path);
    EXPECT_FALSE(file.unchangedSinceOpen());
}

// A tiny file system, filled up, and a model whose table lies in a hole of the file (pages not
// yet stored): each page written there needs space the file system does not have.
class FullFileSystem {
public:
    explicit FullFileSystem(const std::string& mountPoint) : mountPoint_(mountPoint)
    {
        std::filesystem::create_directory(mountPoint);
        mounted_ = ::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=12k") == 0;
    }
    ~FullFileSystem()
    {
        if (mounted_) {
            ::umount(mountPoint_.c_str());
        }
    }
    FullFileSystem(const FullFileSystem&) = delete;
    FullFileSystem& operator=(const FullFileSystem&) = delete;
    bool mounted() const { return mounted_; }

private:
    std::string mountPoint_;
    bool mounted_ = false;
};

TEST_F(PosixModelFileTest, AWriteThatFailsPartWayHasWrittenBytes)
{
    // Small blocks wait in the buffer and fail at the close; a block as large as the buffer goes
    // to the system at once and fails there. Either way one page finds room and the next does not.
    for (const bool large : {false, true}) {
        SCOPED_TRACE(large ? "one large block" : "small blocks");
        const std::string mountPoint = dir / (large ? "large" : "small");
        const FullFileSystem small(mountPoint);
        if (!small.mounted()) {
            GTEST_SKIP() << "cannot mount a small file system here";
        }
        // The model holds one page of data and a hole of five; the filler leaves one page free.
        const std::string path = mountPoint + "/model.md2";
        writeFile(path, "IDP2");
        ASSERT_EQ(::truncate(path.c_str(), 6 * 4096), 0);
        writeFile(mountPoint + "/filler", std::string(4096, 'f'));
        ASSERT_EQ(file.open(path, FileAccess::update), FileResult::ok);
        if (large) {
            const std::string block(DiskModelFile::kBufferSize, 'n');
            EXPECT_EQ(file.writeAt(8192, std::span(reinterpret_cast<const unsigned char*>(block.data()), block.size())),
                      FileResult::ioError);
        } else {
            Field65 field{};
            field[0] = 'n';
            for (std::size_t i = 0; i < 256; ++i) {
                EXPECT_EQ(file.writeAt(8192 + i * 64, std::span(field).first(64)), FileResult::ok)
                    << "still in the buffer";
            }
        }
        EXPECT_EQ(file.close(), FileResult::ioError);
        EXPECT_EQ(file.failureReason(), "No space left on device");
        EXPECT_TRUE(file.hasWrittenBytes());
        const std::string after = readFile(path);
        EXPECT_EQ(after[8192], 'n');
        EXPECT_EQ(after[8192 + 4096], '\0') << "the page that found no room";
    }
}

} // namespace
} // namespace pathmend
