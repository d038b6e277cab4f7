/*
 * Real files in a temporary directory are opened, read, written and queried through platform_file,
 * and the outcome is compared with what readFile and std::filesystem find on disk. Failures come
 * back as text in the caller's string, next to a return value that signals them: kNoHandle from
 * open, false from stateOf. A handle that was opened has to be passed to close, and the transfers
 * in between take their offset from the caller.
 */
#include "model_file/platform_file.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "temp_dir.h"

namespace pathmend {
namespace {

using platform_file::OpenWay;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

#ifdef _WIN32
constexpr const char* kNullDevice = "NUL";
#else
constexpr const char* kNullDevice = "/dev/null";
#endif

class PlatformFile : public ::testing::Test {
protected:
    // The handle's outcome: "open" (and the handle is closed again) or the failure reason.
    static std::string tryOpen(const std::string& path, OpenWay way)
    {
        std::string failure;
        const platform_file::Handle handle = platform_file::open(path, way, failure);
        if (handle == platform_file::kNoHandle) {
            // An open that fails without giving a reason gets a visible text, so the mismatch can
            // be read in the test's output.
            return failure.empty() ? "(no reason)" : failure;
        }
        std::string ignored;
        platform_file::close(handle, ignored);
        return "open";
    }

    TempDir dir;
};

TEST_F(PlatformFile, EachOpenWayTakesOnlyWhatItAllows)
{
    writeFile(dir / "existing", "kept");
    std::filesystem::create_directory(dir.path() / "folder");
    const std::string noEntry = std::strerror(ENOENT);
    // A POSIX system lets a directory be opened read-only, and the null device too, so these two
    // refusals need a look at the kind of file beyond the plain open call.
    const std::string isDirectory = std::strerror(EISDIR);
    const std::string noDevice = std::strerror(ENODEV);
    struct Case {
        std::string path;
        OpenWay way;
        std::string outcome;
    };
    const Case cases[] = {
        {dir / "existing", OpenWay::readWriteExisting, "open"},
        {dir / "existing", OpenWay::readOnlyExisting, "open"},
        {dir / "missing", OpenWay::readWriteExisting, noEntry},
        {dir / "missing", OpenWay::readOnlyExisting, noEntry},
        {dir / "folder", OpenWay::readWriteExisting, isDirectory},
        {dir / "folder", OpenWay::readOnlyExisting, isDirectory},
        {kNullDevice, OpenWay::readWriteExisting, noDevice},
        {kNullDevice, OpenWay::readOnlyExisting, noDevice},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tryOpen(c.path, c.way), c.outcome) << c.path << " way " << static_cast<int>(c.way);
    }
    EXPECT_EQ(readFile(dir / "existing"), "kept") << "no way truncates an existing file";
    // Neither way creates the file that was missing.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));
}

TEST_F(PlatformFile, AnOpenGivesTheStateTheFileHasThen)
{
    writeFile(dir / "there", "xyz");
    platform_file::FileState byPath;
    std::string failure;
    ASSERT_TRUE(platform_file::stateOf(dir / "there", byPath, failure)) << failure;
    for (const OpenWay way : {OpenWay::readOnlyExisting, OpenWay::readWriteExisting}) {
        platform_file::FileState atOpen;
        const platform_file::Handle handle = platform_file::open(dir / "there", way, failure, &atOpen);
        ASSERT_NE(handle, platform_file::kNoHandle) << failure;
        // Nothing writes to the file between the two queries, so the state taken by path and the
        // one taken at the open must be equal.
        EXPECT_EQ(atOpen, byPath);
        platform_file::close(handle, failure);
    }
}

TEST_F(PlatformFile, TheStateOfAMissingFileSaysWhyItIsMissing)
{
    platform_file::FileState state;
    std::string failure;
    EXPECT_FALSE(platform_file::stateOf(dir / "missing", state, failure));
    EXPECT_FALSE(failure.empty()) << "the system's reason";
    writeFile(dir / "there", "x");
    failure.clear();
    EXPECT_TRUE(platform_file::stateOf(dir / "there", state, failure));
    EXPECT_EQ(state.size, 1U);
    EXPECT_NE(state.changedSeconds, 0) << "the change time is read";
}

TEST_F(PlatformFile, BytesGoInAndOutUnchangedAtAbsolutePositions)
{
    // Line ends and the old end-of-text byte must pass as they are: a file opened in a text mode
    // would turn LF into CR LF or stop reading at 0x1A.
    const std::string path = dir / "data";
    // readWriteExisting refuses a missing file, so an empty one has to be made first.
    writeFile(path, "");
    std::string failure;
    const platform_file::Handle handle = platform_file::open(path, OpenWay::readWriteExisting, failure);
    ASSERT_NE(handle, platform_file::kNoHandle) << failure;
    const std::array<unsigned char, 6> bytes{'a', '\n', '\r', 0x1A, 0x00, 'z'};
    EXPECT_EQ(platform_file::writeAt(handle, bytes.data(), bytes.size(), 0, failure), 6);
    std::array<unsigned char, 8> back{};
    // Eight bytes are asked for from offset 1 of a six-byte file; the short count of 5 is a
    // result, not a failure.
    EXPECT_EQ(platform_file::readAt(handle, back.data(), back.size(), 1, failure), 5);
    EXPECT_EQ(std::memcmp(back.data(), bytes.data() + 1, 5), 0);
    EXPECT_EQ(platform_file::readAt(handle, back.data(), back.size(), 6, failure), 0) << "end of the file";
    // Each transfer stands on its own offset: a read after a write does not go on from it.
    EXPECT_EQ(platform_file::writeAt(handle, bytes.data() + 5, 1, 2, failure), 1);
    EXPECT_EQ(platform_file::readAt(handle, back.data(), 2, 1, failure), 2);
    // The 'z' went over the '\r' at offset 2 and the read began at offset 1, so it lands at index
    // 1.
    EXPECT_EQ(back[1], 'z');
    // The '\r' goes back in its place for the comparison of the whole file at the end.
    EXPECT_EQ(platform_file::writeAt(handle, bytes.data() + 2, 1, 2, failure), 1);
    // A position past the end is reached, and a write there fills the gap with zeros.
    EXPECT_EQ(platform_file::writeAt(handle, bytes.data(), 1, 8, failure), 1);
    EXPECT_TRUE(platform_file::close(handle, failure)) << failure;
    // Offsets 0 to 5 hold the first write, 6 and 7 the gap, and 8 the last 'a'; the length 9 is
    // spelled out because the text holds zero bytes.
    EXPECT_EQ(readFile(path), std::string("a\n\r\x1A\0z\0\0a", 9));
}

} // namespace
} // namespace pathmend
