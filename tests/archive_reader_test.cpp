// Archive directories read from bytes: sound paks and zips give their members, and every way a
// directory can mislead is refused with its reason.
#include "archive/archive_reader.h"
#include "archive/archive_path.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "archive_bytes.h"

namespace pathmend::archive {
namespace {

using testing::Members;
using testing::pakBytes;
using testing::setLittleEndian32;
using testing::ZipMember;
using testing::zipBytes;

// The span only points into `text`, so the string must outlive every use of it.
std::span<const unsigned char> bytesOf(const std::string& text)
{
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()}; // NOLINT
}

// An empty result means the directory was read; otherwise the result is the reason for the
// refusal.
std::string readDirectory(const std::string& archive, ArchiveDirectory& directory)
{
    MemoryArchiveBytes bytes(bytesOf(archive));
    return readArchiveDirectory(bytes, directory);
}

// Reads the directory and then one member. A directory failure gets the prefix `directory: `, so a
// test that expects a bare reason also proves that the directory was accepted and the member
// itself refused. `index` counts the entries kept, not the records in the archive, and `at` throws
// when it is out of range.
std::string unpack(const std::string& archive, std::size_t index, std::string& out)
{
    MemoryArchiveBytes bytes(bytesOf(archive));
    ArchiveDirectory directory;
    const std::string problem = readArchiveDirectory(bytes, directory);
    if (!problem.empty()) {
        return "directory: " + problem;
    }
    std::vector<unsigned char> unpacked;
    std::string result = readZipMember(bytes, directory, directory.entries.at(index), unpacked);
    out.assign(unpacked.begin(), unpacked.end());
    return result;
}

// The places follow from the 12-byte header: five bytes of `MODEL` fill 12 to 16, the empty member
// also gets offset 17, and `xy` fills 17 and 18, which puts the directory at 19. An empty member
// may share its offset with the next one without counting as an overlap.
TEST(PakDirectory, GivesEachMemberWithItsPlace)
{
    const std::string pak = pakBytes({{"models/tank/tris.md2", "MODEL"}, {"empty.txt", ""}, {"pics/a.pcx", "xy"}});
    ArchiveDirectory directory;
    ASSERT_EQ(readDirectory(pak, directory), "");
    EXPECT_EQ(directory.kind, ArchiveKind::pak);
    ASSERT_EQ(directory.entries.size(), 3U);
    EXPECT_EQ(directory.entries[0].name, "models/tank/tris.md2");
    EXPECT_EQ(directory.entries[0].offset, 12U);
    EXPECT_EQ(directory.entries[0].size, 5U);
    EXPECT_EQ(directory.entries[2].name, "pics/a.pcx");
    EXPECT_EQ(directory.entries[2].offset, 17U);
    EXPECT_EQ(directory.entries[2].size, 2U);
    EXPECT_EQ(directory.directoryOffset, 19U);
}

// Each case starts from a sound pak or a single bad name, so the reason belongs to one fault. The
// sound pak has members at 12 and 16 and its directory at 20. Each 64-byte entry holds the name,
// the offset at 56 and the size at 60, so `dir + 64 + 56` is the second member's offset. Setting
// that to 14 puts the member on bytes 14 to 17, across the first one's 12 to 15.
TEST(PakDirectory, RefusesWhatCouldMislead)
{
    const Members two = {{"a/one.md2", "1111"}, {"a/two.md2", "2222"}};
    const std::string sound = pakBytes(two);
    const std::size_t dir = testing::pakDirectoryOffset(sound);
    struct Case {
        const char* what;
        std::function<std::string()> pak;
        std::string reason;
    };
    // Returns a function that patches a fresh copy, so no edit carries over into another case. It
    // refers to `sound` instead of copying it, so `sound` must outlive the table of cases.
    const auto edited = [&](std::size_t at, std::uint32_t value) {
        return [=, &sound] {
            std::string pak = sound;
            setLittleEndian32(pak, at, value);
            return pak;
        };
    };
    // The name is captured by value because the parameter is gone by the time the case runs.
    const auto named = [](std::string name) { return [name] { return pakBytes({{name, "x"}}); }; };
    const std::vector<Case> cases = {
        {"no signature", [] { return std::string("PAKK") + std::string(8, '\0'); },
         "not an archive (it starts with neither PACK nor a zip record)"},
        {"header cut short", [] { return std::string("PACK\x0c"); }, "not a pak (it does not start with PACK)"},
        {"directory length", edited(8, 65), "the directory's length (65) is not a multiple of 64"},
        {"directory past the end", edited(4, static_cast<std::uint32_t>(dir + 1)),
         "the directory reaches past the end of the file"},
        {"directory over the header", edited(4, 4), "the directory overlaps the header"},
        {"member past the end", edited(dir + 60, 200), "entry 1 (a/one.md2) reaches past the end of the file"},
        {"members overlap", edited(dir + 64 + 56, 14), "entry 2 (a/two.md2) overlaps entry 1 (a/one.md2)"},
        {"member over the directory", edited(dir + 64 + 56, static_cast<std::uint32_t>(dir - 1)),
         "entry 2 (a/two.md2) overlaps the directory"},
        {"member over the header", edited(dir + 56, 8), "entry 1 (a/one.md2) overlaps the header"},
        {"name not terminated", [] { return pakBytes({{std::string(56, 'n'), "x"}}); },
         "entry 1: the name is not terminated within 56 bytes"},
        {"parent component", named("models/../../etc/passwd"), "entry 1 (models/../../etc/passwd): a \"..\" component"},
        {"absolute name", named("/etc/passwd"), "entry 1 (/etc/passwd): an absolute name"},
        {"backslash absolute", named("\\x.md2"), "entry 1 (\\x.md2): an absolute name"},
        {"drive letter", named("c:x.md2"), "entry 1 (c:x.md2): an absolute name"},
        {"backslash parent", named("a\\..\\b"), "entry 1 (a\\..\\b): a \"..\" component"},
        {"empty component", named("a//b"), "entry 1 (a//b): an empty or \".\" component"},
        {"empty name", named(""), "entry 1 (): an empty name"},
        {"same name twice", [] { return pakBytes({{"a.md2", "1"}, {"a.md2", "2"}}); },
         "entry 1 (a.md2) has the same name as entry 2 (a.md2)"},
        {"file and directory", [] { return pakBytes({{"a", "1"}, {"a/b.md2", "2"}}); },
         "entry 1 (a) is a file, but a directory for entry 2 (a/b.md2)"},
    };
    for (const Case& c : cases) {
        ArchiveDirectory directory;
        EXPECT_EQ(readDirectory(c.pak(), directory), c.reason) << c.what;
        // A refused archive gives no entries, not even the sound ones read before the fault, so a
        // caller cannot go on with half a directory.
        EXPECT_TRUE(directory.entries.empty()) << c.what;
    }
}

TEST(ZipDirectory, GivesMembersAndUnpacksThem)
{
    const std::string model(5000, 'm');
    const std::string zip = zipBytes({{"models/", "", 0}, {"models/tank/tris.md2", model, 8}, {"readme.txt", "plain", 0}});
    ArchiveDirectory directory;
    ASSERT_EQ(readDirectory(zip, directory), "");
    EXPECT_EQ(directory.kind, ArchiveKind::zip);
    // Because that record is dropped, index 0 below is the model and index 1 the readme.
    ASSERT_EQ(directory.entries.size(), 2U); // the directory's own record is left out
    EXPECT_EQ(directory.entries[0].name, "models/tank/tris.md2");
    EXPECT_EQ(directory.entries[0].size, 5000U);
    // The smaller packed size shows that this member really goes through inflating, while the
    // readme covers the stored path.
    EXPECT_LT(directory.entries[0].packedSize, 5000U);
    std::string out;
    EXPECT_EQ(unpack(zip, 0, out), "");
    EXPECT_EQ(out, model);
    EXPECT_EQ(unpack(zip, 1, out), "");
    EXPECT_EQ(out, "plain");
}

TEST(ZipDirectory, FindsTheEndRecordBehindAComment)
{
    std::string zip = zipBytes({{"a.md2", "abc", 0}});
    // The end record is 22 bytes long and its last two hold the comment's length. Writing 7 into
    // the low byte matches the seven letters added next, so the record no longer sits at a fixed
    // distance from the end of the file and has to be searched for.
    zip[zip.size() - 2] = 7;
    zip += "comment";
    ArchiveDirectory directory;
    ASSERT_EQ(readDirectory(zip, directory), "");
    ASSERT_EQ(directory.entries.size(), 1U);
    EXPECT_EQ(directory.entries[0].name, "a.md2");
}

TEST(ZipDirectory, RefusesWhatItCannotRead)
{
    const std::string sound = zipBytes({{"a.md2", "abc", 0}});
    // Without a comment the end record is the last 22 bytes. Within it the disk number is at 4,
    // the directory's size at 12 and its offset at 16. The only central record lies just before
    // it, 46 fixed bytes and the five of `a.md2`, so it starts at `end - 5 - 46`, with the
    // unpacked size at 24.
    const std::size_t end = sound.size() - 22;
    // Unlike the helper in the pak test, this one returns the patched archive itself, not a
    // function that makes it.
    const auto edited = [&](std::size_t at, std::uint32_t value) {
        std::string zip = sound;
        setLittleEndian32(zip, at, value);
        return zip;
    };
    struct Case {
        const char* what;
        std::string zip;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"no end record", sound.substr(0, end), "not a zip archive (no end of central directory record)"},
        {"zip64 directory offset", edited(end + 16, 0xFFFFFFFF), "a zip64 archive, which is not supported"},
        {"several disks", edited(end + 4, 1), "an archive split over several disks, which is not supported"},
        {"directory past its end", edited(end + 12, 1000), "the central directory reaches past its end record"},
        {"zip64 member size", edited(end - 5 - 46 + 24, 0xFFFFFFFF),
         "central directory record 1 (a.md2) uses zip64 sizes, which are not supported"},
        {"broken record", edited(end - 5 - 46, 0x12345678), "central directory record 1 is broken"},
        {"parent component", zipBytes({{"../a.md2", "abc", 0}}), "central directory record 1 (../a.md2): a \"..\" component"},
    };
    for (const Case& c : cases) {
        ArchiveDirectory directory;
        EXPECT_EQ(readDirectory(c.zip, directory), c.reason) << c.what;
    }
}

TEST(ZipDirectory, RefusesMembersItCannotUnpack)
{
    std::string badCrc = zipBytes({{"a.md2", "abc", 0}});
    // Offset 16 in the central record is the CRC. The local header keeps the true value, so the
    // expected refusal shows that the reader goes by the central record.
    setLittleEndian32(badCrc, badCrc.size() - 22 - 5 - 46 + 16, 1);
    std::string lyingSize = zipBytes({{"a.md2", "abc", 8}});
    // Offset 24 is the unpacked size. Three letters pack into a few bytes, and deflate cannot
    // expand those to 200 million, so the claim can be refused from the two sizes alone.
    setLittleEndian32(lyingSize, lyingSize.size() - 22 - 5 - 46 + 24, 200000000);
    std::string cutStream = zipBytes({{"a.md2", std::string(300, 'q'), 8}});
    // The packed bytes start after the 30-byte local header and the five-byte name. In a deflate
    // stream the low three bits of 0xFF mean a last block of the reserved type 3.
    cutStream[30 + 5] = static_cast<char>(0xFF); // the deflate stream's first block is no longer valid
    struct Case {
        const char* what;
        std::string zip;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"encrypted", zipBytes({{"a.md2", "abc", 0, 1}}), "the member is encrypted, which is not supported"},
        {"LZMA", zipBytes({{"a.md2", "abc", 14}}),
         "the member is packed with LZMA, which is not supported (only stored and deflated)"},
        {"CRC", badCrc, "the member's bytes do not match their CRC-32"},
        {"size past what the packed bytes can make", lyingSize, "the member's two sizes do not fit together"},
        {"broken stream", cutStream, "the member's packed bytes are broken"},
    };
    for (const Case& c : cases) {
        std::string out;
        // The reasons carry no `directory: ` prefix, so each of these archives passes the
        // directory check and fails only when its member is unpacked.
        EXPECT_EQ(unpack(c.zip, 0, out), c.reason) << c.what;
    }
}

// Case does not matter, but the dot does, and the suffix must end the name: `apak` and a bare
// `pak` are refused, and so is `a.pak.md2`.
TEST(ArchiveNames, AreKnownByTheirSuffix)
{
    for (const char* name : {"pak0.pak", "PAK1.PAK", "a/b.pk3", "x.Pkz", "y.pk4", "z.zip"}) {
        EXPECT_TRUE(hasArchiveSuffix(name)) << name;
    }
    for (const char* name : {"pak", "a.pak.md2", "a.tar", "apak"}) {
        EXPECT_FALSE(hasArchiveSuffix(name)) << name;
    }
}

// A colon counts only when the text before it ends in an archive suffix. The one after the drive
// letter in `C:\games\PAK1.PAK:a.md2` is therefore passed over, and later colons stay in the
// member's name, as in `odd:name.md2`. With nothing after the colon, as in `pak0.pak:`, the path
// is not a member's path.
TEST(ArchivePaths, SplitAtTheFirstColonAfterAnArchiveSuffix)
{
    struct Case {
        const char* path;
        const char* archive; // nullptr: not a member's path
        const char* member;
    };
    const std::vector<Case> cases = {
        {"baseq2/pak0.pak:models/tank/tris.md2", "baseq2/pak0.pak", "models/tank/tris.md2"},
        {"C:\\games\\PAK1.PAK:a.md2", "C:\\games\\PAK1.PAK", "a.md2"},
        {"mod/x.pk3:odd:name.md2", "mod/x.pk3", "odd:name.md2"},
        {"dir.zip:inner.pak:a.md2", "dir.zip", "inner.pak:a.md2"},
        {"models/tris.md2", nullptr, nullptr},
        {"C:\\models\\tris.md2", nullptr, nullptr},
        {"pak0.pak", nullptr, nullptr},
        {"pak0.pak:", nullptr, nullptr},
        {"a:b.pak", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<ArchivePath> split = splitArchivePath(c.path);
        // Stopping here on a mismatch keeps a null `archive` or `member` from reaching the
        // comparisons below.
        ASSERT_EQ(split.has_value(), c.archive != nullptr) << c.path;
        if (split) {
            EXPECT_EQ(split->archive, c.archive);
            EXPECT_EQ(split->member, c.member);
            // Joining the two parts must give back the path exactly, so a member's path can be
            // split and rebuilt without loss.
            EXPECT_EQ(archiveMemberPath(split->archive, split->member), c.path);
        }
    }
}

} // namespace
} // namespace pathmend::archive
