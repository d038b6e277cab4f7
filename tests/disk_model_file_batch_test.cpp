// The model file as a batch run sets it up: a close after writes that leaves the sync to the run,
// which then syncs the whole file system where the platform can.
#include "model_file/disk_model_file.h"

#include <gtest/gtest.h>

#include <array>

#include "model_file/platform_file.h"
#include "temp_dir.h"

namespace pathmend {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

TEST(DiskModelFileForBatch, WritesReachTheFileWithTheSyncLeftToTheRun)
{
    TempDir dir;
    writeFile(dir / "m.md2", "0123456789");
    DiskModelFile file;
    file.setSyncAtClose(false);
    ASSERT_EQ(file.open(dir / "m.md2", FileAccess::update), FileResult::ok);
    const std::array<unsigned char, 3> bytes{'a', 'b', 'c'};
    EXPECT_EQ(file.writeAt(4, bytes), FileResult::ok);
    EXPECT_EQ(file.close(), FileResult::ok);
    EXPECT_EQ(readFile(dir / "m.md2"), "0123abc789");
}

TEST(DiskModelFileForBatch, AFileSystemIsSyncedWhereThePlatformCan)
{
    TempDir dir;
    writeFile(dir / "m.md2", "x");
    std::string failure;
    EXPECT_EQ(platform_file::syncFileSystem(dir / "m.md2", failure), platform_file::canSyncFileSystem()) << failure;
}

} // namespace
} // namespace pathmend
