// The flushes a Windows rewrite run leaves to the background: every model closed after its write
// is flushed before the run's wait ends, and a flush that fails is the wait's failure, with the
// system's reason.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "model_file/disk_model_file.h"
#include "model_file/platform_file.h"
#include "temp_dir.h"

namespace pathmend {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// More files than may wait for a flush thread at once, so that handing them over waits for room.
constexpr int kFiles = 200;

// Writes three bytes into each of kFiles models and closes them, leaving their flushes to the
// background.
void writeModels(const TempDir& dir)
{
    const std::array<unsigned char, 3> bytes{'a', 'b', 'c'};
    for (int i = 0; i < kFiles; ++i) {
        const std::string path = dir / ("m" + std::to_string(i) + ".md2");
        writeFile(path, "0123456789");
        DiskModelFile file;
        file.setSyncAtClose(false);
        ASSERT_EQ(file.open(path, FileAccess::update), FileResult::ok);
        ASSERT_EQ(file.writeAt(4, bytes), FileResult::ok);
        ASSERT_EQ(file.close(), FileResult::ok);
    }
}

TEST(Win32BackgroundFlushes, EveryWrittenModelIsFlushedBeforeTheWaitEnds)
{
    ASSERT_TRUE(platform_file::startedSyncsMakeDurable());
    TempDir dir;
    writeModels(dir);
    std::string failure;
    EXPECT_TRUE(platform_file::waitForStartedSyncs(failure)) << failure;
    EXPECT_EQ(failure, "");
    for (int i = 0; i < kFiles; ++i) {
        EXPECT_EQ(readFile(dir / ("m" + std::to_string(i) + ".md2")), "0123abc789") << i;
    }
}

TEST(Win32BackgroundFlushes, AFailedFlushIsTheWaitsFailureWithTheSystemsReason)
{
    TempDir dir;
    writeModels(dir);
    // Behind them, a file open for reading only, which the system refuses to flush (on Windows
    // and under Wine alike).
    const std::string path = dir / "read-only.md2";
    writeFile(path, "0123456789");
    std::string failure;
    const platform_file::Handle handle = platform_file::open(path, platform_file::OpenWay::readOnlyExisting, failure);
    ASSERT_NE(handle, platform_file::kNoHandle) << failure;
    platform_file::startBackgroundSync(handle);
    ASSERT_TRUE(platform_file::close(handle, failure)) << failure;
    EXPECT_FALSE(platform_file::waitForStartedSyncs(failure));
    EXPECT_EQ(failure, "Permission denied");
    // Said once: the flushes started after it start with no failure.
    failure.clear();
    EXPECT_TRUE(platform_file::waitForStartedSyncs(failure));
    EXPECT_EQ(failure, "");
}

} // namespace
} // namespace pathmend
