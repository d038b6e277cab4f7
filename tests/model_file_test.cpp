// The model file on disk: reads at any offset and past the end, write-back, opening rules, failures,
// the size at the open, the change check, and whether written bytes reached the file.
#include "model_file/disk_model_file.h"

#include <gtest/gtest.h>

#include <array>
#include <span>
#include <vector>

#include "model_file/skin_table.h"
#include "model_file_fixture.h"

namespace pathmend {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

using testing::Field65;
using testing::text;
using testing::ModelFileTest;

TEST_F(ModelFileTest, ReadsAtAnyOffsetWithZerosWhereTheFileEnds)
{
    // Each read stands alone: where it starts, how much the file had, and zeros for the rest.
    const std::string contents = "0123456789" + std::string(64, 'n') + "end";
    ASSERT_EQ(file.open(make(contents), FileAccess::update), FileResult::ok);
    struct Case {
        std::uint64_t offset;
        std::size_t size;
        std::size_t got;
    };
    const Case cases[] = {
        {0, 4, 4},
        {10, 64, 64},           // a full name with no zero byte in it
        {0, 200, contents.size()},
        {70, 64, contents.size() - 70},
        {3, 2, 2},              // back to an earlier offset
        {contents.size(), 64, 0},
        {std::uint64_t{1} << 40, 64, 0}, // far past the end
        {UINT64_MAX - 8, 64, 0}, // an offset no file reaches
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        std::vector<unsigned char> bytes(c.size, 0xAA);
        EXPECT_EQ(file.readAt(c.offset, bytes), c.got);
        std::string expected = c.got > 0 ? contents.substr(c.offset, c.got) : std::string();
        expected.resize(c.size, '\0');
        EXPECT_EQ(text(bytes.data(), bytes.size()), expected);
    }
}

TEST_F(ModelFileTest, WritesPastTheEndLengthenTheFileWithZeros)
{
    const std::string path = make("HEAD");
    ASSERT_EQ(file.open(path, FileAccess::update), FileResult::ok);
    Field65 name{};
    std::copy_n("abc", 3, name.begin());
    EXPECT_EQ(file.writeAt(10, std::span(name).first(64)), FileResult::ok);
    EXPECT_EQ(file.close(), FileResult::ok);
    EXPECT_EQ(readFile(path), "HEAD" + std::string(6, '\0') + "abc" + std::string(61, '\0'));
}

TEST_F(ModelFileTest, WritesAtScatteredOffsetsLandWhereTheySayAndReadBack)
{
    // Small writes wait in the buffer; one at another offset, or a read, sends them first.
    const std::string path = make(std::string(300, '.'));
    ASSERT_EQ(file.open(path, FileAccess::update), FileResult::ok);
    const auto bytes = [](std::string_view s) {
        return std::span(reinterpret_cast<const unsigned char*>(s.data()), s.size());
    };
    ASSERT_EQ(file.writeAt(100, bytes("abcd")), FileResult::ok);
    ASSERT_EQ(file.writeAt(104, bytes("ef")), FileResult::ok);
    ASSERT_EQ(file.writeAt(10, bytes("XY")), FileResult::ok);
    std::array<unsigned char, 8> back{};
    EXPECT_EQ(file.readAt(98, back), 8U);
    EXPECT_EQ(text(back.data(), back.size()), "..abcdef");
    ASSERT_EQ(file.writeAt(299, bytes("!")), FileResult::ok);
    ASSERT_EQ(file.close(), FileResult::ok);
    std::string expected(300, '.');
    expected.replace(100, 6, "abcdef").replace(10, 2, "XY").replace(299, 1, "!");
    EXPECT_EQ(readFile(path), expected);
}

TEST_F(ModelFileTest, OpenedForReadingOnlyNeverWrites)
{
    const std::string path = make("IDP2" + std::string(100, 'z'));
    ASSERT_EQ(file.open(path, FileAccess::readOnly), FileResult::ok);
    std::array<unsigned char, 4> magic{};
    EXPECT_EQ(file.readAt(0, magic), 4U);
    EXPECT_EQ(text(magic.data(), 4), "IDP2");
    EXPECT_EQ(file.writeAt(4, magic), FileResult::ioError);
    EXPECT_EQ(file.failureReason(), "opened for reading only");
    EXPECT_EQ(file.close(), FileResult::ok);
    EXPECT_FALSE(file.hasWrittenBytes());
    EXPECT_EQ(readFile(path), "IDP2" + std::string(100, 'z'));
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
    ASSERT_EQ(file.open(path, FileAccess::update), FileResult::ok);
    constexpr std::size_t kOffset = 1001;
    constexpr int kFields = kBufferFields + 300;
    std::array<unsigned char, 64> field{};
    for (std::size_t i = 0; i < kFields; ++i) {
        ASSERT_EQ(file.readAt(kOffset + i * 64, field), 64U);
        ASSERT_EQ(text(field.data(), 64), original.substr(kOffset + i * 64, 64)) << i;
    }
    std::string expected = original;
    std::size_t at = kOffset;
    const auto write = [&](const std::string& bytes) {
        ASSERT_EQ(file.writeAt(at, std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size())),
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

TEST_F(ModelFileTest, ClosedFileReadsNothingAndRefusesTheRest)
{
    Field65 field;
    field.fill(0xAA);
    EXPECT_EQ(file.readAt(0, field), 0U);
    EXPECT_EQ(field, Field65{});
    EXPECT_EQ(file.writeAt(0, std::span(field).first(64)), FileResult::badCall);
    EXPECT_EQ(file.close(), FileResult::badCall);
    ASSERT_EQ(file.open(make("x"), FileAccess::update), FileResult::ok);
    EXPECT_EQ(file.open(dir / "model.md2", FileAccess::update), FileResult::badCall);
}

TEST_F(ModelFileTest, AMissingFileIsNeverCreated)
{
    // A model removed after the presence test: the open finds nothing and leaves nothing behind.
    for (const std::string name : {"new.md2", "wild*.md2", "wild?.md2", "no-such-dir/x.md2"}) {
        for (const FileAccess access : {FileAccess::update, FileAccess::readOnly}) {
            SCOPED_TRACE(name);
            EXPECT_EQ(file.open(dir / name, access), FileResult::notFound);
            std::array<unsigned char, 4> value{1, 2, 3, 4};
            EXPECT_EQ(file.readAt(0, value), 0U);
            EXPECT_EQ(file.close(), FileResult::badCall);
        }
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 0);
}

TEST_F(ModelFileTest, DirectoryIsNeitherOpenedNorReplaced)
{
    std::filesystem::create_directory(dir.path() / "dir.md2");
    EXPECT_EQ(file.open(dir / "dir.md2", FileAccess::update), FileResult::notFound);
}

TEST_F(ModelFileTest, TellsItsSizeAtTheOpen)
{
    const std::string path = make(std::string(300, 'x'));
    EXPECT_EQ(file.sizeAtOpen(), 0U) << "never opened";
    ASSERT_EQ(file.open(path, FileAccess::update), FileResult::ok);
    EXPECT_EQ(file.sizeAtOpen(), 300U);
    writeFile(path, "shorter");
    EXPECT_EQ(file.sizeAtOpen(), 300U) << "the size as it was at the open";
    EXPECT_EQ(file.close(), FileResult::ok);
    EXPECT_EQ(file.open(dir / "missing/none.md2", FileAccess::update), FileResult::notFound);
    EXPECT_EQ(file.sizeAtOpen(), 0U);
}

TEST_F(ModelFileTest, AListedFileTakesItsStateAtTheLockAndTellsItsLengthFromItsReads)
{
    const std::string path = make(std::string(300, 'x'));
    const ModelFile::Identity listed{7, 9};
    ASSERT_EQ(file.openListed(path, FileAccess::update, {listed, {}}), FileResult::ok);
    EXPECT_EQ(file.identityAtOpen(), listed) << "the listing's word until the state is needed";
    EXPECT_EQ(file.reaches(68), ModelFile::Reach::unknown) << "nothing read yet";
    std::array<unsigned char, 68> header{};
    ASSERT_EQ(file.readAt(0, header), header.size());
    // The first read asks for more than the file has: what came tells how far it reaches, and
    // only a read at the end says where it ends.
    EXPECT_EQ(file.reaches(300), ModelFile::Reach::yes);
    EXPECT_EQ(file.reaches(301), ModelFile::Reach::unknown);
    std::array<unsigned char, 1> past{};
    EXPECT_EQ(file.readAt(300, past), 0U);
    EXPECT_EQ(file.reaches(301), ModelFile::Reach::no);
    EXPECT_FALSE(file.unchangedSinceOpen()) << "no state to compare with before the lock";
    writeFile(path, std::string(500, 'y')); // the same file, grown before the lock
    ASSERT_EQ(file.lockForWriting(false), FileResult::ok);
    EXPECT_EQ(file.sizeAtOpen(), 500U) << "the state as the lock found it";
    EXPECT_NE(file.identityAtOpen(), listed) << "the file's own identity from the lock on";
    EXPECT_TRUE(file.unchangedSinceOpen());
    EXPECT_EQ(file.close(), FileResult::ok);

    EXPECT_EQ(file.openListed(dir / "gone.md2", FileAccess::update, {listed, {}}), FileResult::notFound);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "gone.md2")) << "never created";
}

TEST_F(ModelFileTest, WrittenBytesCountOnceTheSystemHasThem)
{
    const std::string path = make(std::string(20000, 'o'));
    ASSERT_EQ(file.open(path, FileAccess::update), FileResult::ok);
    Field65 field{};
    field[0] = 'n';
    ASSERT_EQ(file.writeAt(0, std::span(field).first(64)), FileResult::ok);
    EXPECT_FALSE(file.hasWrittenBytes()) << "still in the buffer";
    EXPECT_EQ(file.close(), FileResult::ok);
    EXPECT_TRUE(file.hasWrittenBytes()) << "flushed at the close";
    ASSERT_EQ(file.open(path, FileAccess::update), FileResult::ok);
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
    constexpr std::uint32_t kCount = 1U << 18; // 16 MiB
    const auto byteFor = [](std::uint32_t index, std::size_t at) {
        return static_cast<unsigned char>((index * 31U + at * 7U + 1U) & 0xFFU);
    };
    SkinTable table;
    ASSERT_EQ(table.allocate(kCount), FileResult::ok);
    for (std::uint32_t i = 1; i <= kCount; ++i) {
        const SkinName element = table.element(i);
        for (std::size_t at = 0; at < element.size(); at += 21) {
            element[at] = byteFor(i, at);
        }
    }
    for (std::uint32_t i = 1; i <= kCount; ++i) {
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

TEST(SkinTableTest, RefusesNoEntriesAndCountsPastTheLimit)
{
    SkinTable table;
    EXPECT_EQ(table.allocate(0), FileResult::badCall);
    EXPECT_FALSE(table.exists());
    EXPECT_EQ(table.allocate(SkinTable::kMaxCount + 1), FileResult::outOfMemory);
    EXPECT_FALSE(table.exists());
    EXPECT_EQ(table.allocate(UINT32_MAX), FileResult::outOfMemory);
    EXPECT_FALSE(table.exists());
}

} // namespace
} // namespace pathmend
