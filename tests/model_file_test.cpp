// The model file on disk: reads past the end, 1-based seeks, write-back, opening rules, failures,
// the size at the open, the change check, and whether written bytes reached the file.
#include "io/disk_model_file.h"

#include <gtest/gtest.h>

#include <array>
#include <span>

#include "io/skin_table.h"
#include "model_file_fixture.h"

namespace pathmend {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

using testing::Field65;
using testing::text;
using testing::ModelFileTest;

TEST_F(ModelFileTest, ReadInt32FillsMissingHighBytesWithZero)
{
    struct Case {
        std::string bytes;
        std::uint32_t value;
    };
    const Case cases[] = {
        {std::string("\x05\x01", 2), 261},
        {"", 0},
        {"\x01\x02\x03\x04", 0x04030201},
        {"\xFF\xFF\xFF\xFF", 0xFFFFFFFF},
        {std::string("\x07\x00\x00\x00\x09", 5), 7},
    };
    for (const Case& c : cases) {
        DiskModelFile model;
        ASSERT_EQ(model.open(make(c.bytes)), FileResult::ok);
        std::uint32_t value = 0xDEADBEEF;
        EXPECT_EQ(model.readInt32(value), FileResult::ok);
        EXPECT_EQ(value, c.value) << c.bytes.size();
    }
}

TEST_F(ModelFileTest, ReadFieldZeroFillsAndTerminates)
{
    ASSERT_EQ(file.open(make("0123456789")), FileResult::ok);
    Field65 field;
    field.fill(0xAA);
    EXPECT_EQ(file.readField(field.data(), field.size()), FileResult::ok);
    EXPECT_EQ(text(field.data(), 10), "0123456789");
    for (std::size_t i = 10; i < 64; ++i) {
        EXPECT_EQ(field[i], 0) << i;
    }
    EXPECT_EQ(field[64], 0xAA) << "a short read leaves the last byte as it was";
    field.fill(0xAA);
    EXPECT_EQ(file.readField(field.data(), field.size()), FileResult::ok);
    EXPECT_EQ(std::count(field.begin(), field.begin() + 64, 0), 64) << "at the end of the file: empty text";
}

TEST_F(ModelFileTest, FullFieldWithoutZeroGetsTerminatorInLastByte)
{
    ASSERT_EQ(file.open(make(std::string(64, 'n') + "rest")), FileResult::ok);
    Field65 field;
    field.fill(0xAA);
    EXPECT_EQ(file.readField(field.data(), field.size()), FileResult::ok);
    EXPECT_EQ(text(field.data(), 64), std::string(64, 'n'));
    EXPECT_EQ(field[64], 0);
}

TEST_F(ModelFileTest, SeekIsOneBasedAndRefusesNonPositivePositions)
{
    ASSERT_EQ(file.open(make("abcdef")), FileResult::ok);
    std::uint32_t value = 0;
    EXPECT_EQ(file.seek(0), FileResult::ioError);
    EXPECT_EQ(file.seek(-5), FileResult::ioError);
    EXPECT_EQ(file.seek(1), FileResult::ok);
    EXPECT_EQ(file.readInt32(value), FileResult::ok);
    EXPECT_EQ(value, 0x64636261U);
    EXPECT_EQ(file.seek(3), FileResult::ok);
    EXPECT_EQ(file.readInt32(value), FileResult::ok);
    EXPECT_EQ(value, 0x66656463U);
}

TEST_F(ModelFileTest, WritesPastTheEndLengthenTheFileWithZeros)
{
    const std::string path = make("HEAD");
    ASSERT_EQ(file.open(path), FileResult::ok);
    ASSERT_EQ(file.seek(11), FileResult::ok);
    Field65 field{};
    EXPECT_EQ(file.readField(field.data(), field.size()), FileResult::ok);
    EXPECT_EQ(field, Field65{}) << "reads past the end find nothing";
    ASSERT_EQ(file.seek(11), FileResult::ok);
    Field65 name{};
    std::copy_n("abc", 3, name.begin());
    EXPECT_EQ(file.writeBlock(std::span(name).first(64)), FileResult::ok);
    EXPECT_EQ(file.close(), FileResult::ok);
    EXPECT_EQ(readFile(path), "HEAD" + std::string(6, '\0') + "abc" + std::string(61, '\0'));
}

TEST_F(ModelFileTest, WriteBackChangesOnlyTheBytesWritten)
{
    // Fields read as the job reads them, then written back over the same place: small blocks
    // through the buffer and across its ends, a block larger than one piece handed over directly,
    // and a small block after it; all surrounded by bytes that must stay.
    constexpr int kBufferFields = static_cast<int>(DiskModelFile::kBufferSize / 64);
    constexpr std::size_t kLargeBlock = DiskModelFile::kWritePieceSize + 1000;
    std::string original;
    for (std::size_t i = 0; i < DiskModelFile::kBufferSize * 2 + kLargeBlock + 40000; ++i) {
        original += static_cast<char>(i * 7 + 3);
    }
    const std::string path = make(original);
    ASSERT_EQ(file.open(path), FileResult::ok);
    constexpr int kOffset = 1001;
    constexpr int kFields = kBufferFields + 300;
    Field65 field{};
    ASSERT_EQ(file.seek(kOffset + 1), FileResult::ok);
    for (int i = 0; i < kFields; ++i) {
        ASSERT_EQ(file.readField(field.data(), field.size()), FileResult::ok);
        ASSERT_EQ(text(field.data(), 64), original.substr(static_cast<std::size_t>(kOffset + i * 64), 64)) << i;
        ASSERT_EQ(field[64], 0) << i;
    }
    ASSERT_EQ(file.seek(kOffset + 1), FileResult::ok);
    std::string expected = original;
    std::size_t at = kOffset;
    const auto write = [&](const std::string& bytes) {
        ASSERT_EQ(file.writeBlock(std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size())),
                  FileResult::ok);
        expected.replace(at, bytes.size(), bytes);
        at += bytes.size();
    };
    for (int i = 0; i < kFields; ++i) {
        std::string name(64, '\0');
        name[0] = static_cast<char>('A' + i % 26);
        write(name);
    }
    std::string large(kLargeBlock, '\0');
    for (std::size_t i = 0; i < large.size(); ++i) {
        large[i] = static_cast<char>('a' + i % 23);
    }
    write(large);
    write("tail");
    EXPECT_TRUE(file.hasWrittenBytes());
    ASSERT_EQ(file.close(), FileResult::ok);
    EXPECT_EQ(readFile(path), expected);
}

TEST_F(ModelFileTest, ClosedFileAnswersBadCallAndLeavesDestinations)
{
    std::uint32_t value = 77;
    Field65 field;
    field.fill(0xAA);
    EXPECT_EQ(file.readInt32(value), FileResult::badCall);
    EXPECT_EQ(value, 77U);
    EXPECT_EQ(file.readField(field.data(), field.size()), FileResult::badCall);
    EXPECT_EQ(field[0], 0xAA);
    EXPECT_EQ(file.writeBlock(std::span(field).first(64)), FileResult::badCall);
    EXPECT_EQ(file.seek(1), FileResult::badCall);
    EXPECT_EQ(file.close(), FileResult::badCall);
    ASSERT_EQ(file.open(make("x")), FileResult::ok);
    EXPECT_EQ(file.open(dir / "model.md2"), FileResult::badCall);
}

TEST_F(ModelFileTest, AMissingFileIsNeverCreated)
{
    // A model removed after the presence test: the open finds nothing and leaves nothing behind.
    for (const std::string name : {"new.md2", "wild*.md2", "wild?.md2", "no-such-dir/x.md2"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(file.open(dir / name), FileResult::notFound);
        std::uint32_t value = 5;
        EXPECT_EQ(file.readInt32(value), FileResult::badCall);
        EXPECT_EQ(value, 5U);
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 0);
}

TEST_F(ModelFileTest, DirectoryIsNeitherOpenedNorReplaced)
{
    std::filesystem::create_directory(dir.path() / "dir.md2");
    EXPECT_EQ(file.open(dir / "dir.md2"), FileResult::notFound);
}

TEST_F(ModelFileTest, TellsItsSizeAtTheOpen)
{
    const std::string path = make(std::string(300, 'x'));
    EXPECT_EQ(file.sizeAtOpen(), 0U) << "never opened";
    ASSERT_EQ(file.open(path), FileResult::ok);
    EXPECT_EQ(file.sizeAtOpen(), 300U);
    writeFile(path, "shorter");
    EXPECT_EQ(file.sizeAtOpen(), 300U) << "the size as it was at the open";
    EXPECT_EQ(file.close(), FileResult::ok);
    EXPECT_EQ(file.open(dir / "missing/none.md2"), FileResult::notFound);
    EXPECT_EQ(file.sizeAtOpen(), 0U);
}

TEST_F(ModelFileTest, WrittenBytesCountOnceTheSystemHasThem)
{
    const std::string path = make(std::string(20000, 'o'));
    ASSERT_EQ(file.open(path), FileResult::ok);
    ASSERT_EQ(file.seek(1), FileResult::ok);
    Field65 field{};
    field[0] = 'n';
    ASSERT_EQ(file.writeBlock(std::span(field).first(64)), FileResult::ok);
    EXPECT_FALSE(file.hasWrittenBytes()) << "still in the buffer";
    EXPECT_EQ(file.close(), FileResult::ok);
    EXPECT_TRUE(file.hasWrittenBytes()) << "flushed at the close";
    ASSERT_EQ(file.open(path), FileResult::ok);
    EXPECT_FALSE(file.hasWrittenBytes()) << "counted afresh from each open";
    EXPECT_EQ(file.close(), FileResult::ok);
}

TEST(SkinTableTest, AllocatesZeroedElementsFromOne)
{
    SkinTable table;
    ASSERT_EQ(table.allocate(3), FileResult::ok);
    for (std::uint32_t i = 1; i <= 3; ++i) {
        const SkinName element = table.element(i);
        EXPECT_EQ(std::count(element.begin(), element.end(), 0), 64) << i;
    }
    // Back to back, as in the file, and the whole table is those entries.
    EXPECT_EQ(table.element(2).data() - table.element(1).data(), 64);
    EXPECT_EQ(table.bytes().data(), table.element(1).data());
    EXPECT_EQ(table.bytes().size(), 3U * 64);
    table.release();
    EXPECT_FALSE(table.exists());
}

TEST(SkinTableTest, ALargeTableKeepsEveryEntryWrittenAsSoonAsItExists)
{
    // A table this large has its memory made ready ahead of the writes (by a second thread, on
    // Linux) while the entries are filled from the start at once: none of them may lose a byte.
    // Tables given back straight after they were made must go cleanly too.
    constexpr std::int32_t kCount = 1 << 18; // 16 MiB
    const auto byteFor = [](std::uint32_t index, std::size_t at) {
        return static_cast<unsigned char>((index * 31U + at * 7U + 1U) & 0xFFU);
    };
    SkinTable table;
    ASSERT_EQ(table.allocate(kCount), FileResult::ok);
    for (std::uint32_t i = 1; i <= static_cast<std::uint32_t>(kCount); ++i) {
        const SkinName element = table.element(i);
        for (std::size_t at = 0; at < element.size(); at += 21) {
            element[at] = byteFor(i, at);
        }
    }
    for (std::uint32_t i = 1; i <= static_cast<std::uint32_t>(kCount); ++i) {
        const SkinName element = table.element(i);
        for (std::size_t at = 0; at < element.size(); ++at) {
            ASSERT_EQ(element[at], at % 21 == 0 ? byteFor(i, at) : 0) << "entry " << i << " byte " << at;
        }
    }
    table.release();
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(table.allocate(kCount), FileResult::ok);
        table.release();
    }
    EXPECT_FALSE(table.exists());
}

TEST(SkinTableTest, RefusesCountsBelowOneAndImpossibleSizes)
{
    SkinTable table;
    EXPECT_EQ(table.allocate(0), FileResult::badCall);
    EXPECT_FALSE(table.exists());
    EXPECT_EQ(table.allocate(-1), FileResult::badCall);
    EXPECT_FALSE(table.exists());
}

} // namespace
} // namespace pathmend
