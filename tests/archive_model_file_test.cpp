// A model inside an archive, read and rewritten through the job's own steps: a pak member is a
// window into the pak, a zip member a copy in memory that is never written.
#include "archive/archive_model_file.h"

#include <gtest/gtest.h>

#include <array>

#include "archive_bytes.h"
#include "md2/model_skins.h"
#include "memory_model_file.h"
#include "model_bytes.h"

namespace pathmend::archive {
namespace {

using md2::Access;
using md2::ModelSkins;
using md2::Refusal;

// Reads each skin name in table order and joins them with a semicolon after each, so one string
// comparison checks names, count and order. The call takes no index, so the read position lives in
// `skins`; use this once after a fresh open.
std::string namesOf(ModelSkins& skins)
{
    std::string out;
    std::array<unsigned char, 64> entry{};
    for (std::uint32_t i = 0; i < skins.skinCount(); ++i) {
        // The entry is turned into text up to its first zero byte, so the names used in these
        // tests must be shorter than 64 bytes.
        static_cast<void>(skins.readNextName(entry));
        out += std::string(reinterpret_cast<const char*>(entry.data())) + ";"; // NOLINT
    }
    return out;
}

// Lays the names out as the model stores them, 64 bytes each and zero-filled: two names give 128
// bytes, with the second at byte 64. A name longer than 64 bytes would run into the next entry, or
// past the table for the last one.
std::vector<unsigned char> tableOf(const std::vector<std::string>& names)
{
    std::vector<unsigned char> table(names.size() * 64, 0);
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::copy(names[i].begin(), names[i].end(), table.begin() + static_cast<std::ptrdiff_t>(i * 64));
    }
    return table;
}

struct PakFixture {
    testing::Model first;
    testing::Model second;
    std::string pak;
    // The second model's names are set before `bytes()` is called, because `pak` is a finished
    // copy. A test that changes a model later has to build the pak again.
    PakFixture()
    {
        second.names = {"models/b/one.pcx", "models/b/two.pcx"};
        pak = testing::pakBytes({{"models/a/tris.md2", first.bytes()}, {"models/b/tris.md2", second.bytes()}});
    }
};

TEST(ArchiveModelFile, RewritesOnlyTheTableOfOneMemberInAPak)
{
    PakFixture fixture;
    testing::MemoryModelFile disk(fixture.pak);
    ArchiveModelFile file(disk);
    // Three layers are stacked here: the skin table reader works on the archive file, which works
    // on the in-memory disk. The test keeps `disk` to see what really reached the bytes.
    ModelSkins skins(file);
    ASSERT_EQ(skins.open("mod/pak0.pak:models/b/tris.md2", Access::readOnly), Refusal::none);
    EXPECT_EQ(disk.openedPath, "mod/pak0.pak");
    EXPECT_EQ(namesOf(skins), "models/b/one.pcx;models/b/two.pcx;");
    skins.close();

    ASSERT_EQ(skins.open("mod/pak0.pak:models/b/tris.md2", Access::update), Refusal::none);
    ASSERT_EQ(skins.writeBack(tableOf({"new/one.pcx", "new/two.pcx"})), md2::WriteBack::done);
    // There is no `close()` before this check: a finished write-back has to close the archive by
    // itself.
    EXPECT_FALSE(disk.isOpen);
    // Every byte of the pak is as it was but the second member's table.
    std::string expected = fixture.pak;
    // The pak header takes 12 bytes, the second member follows the first without a gap, and the
    // skin table starts 68 bytes into the model.
    const std::size_t tableAt = 12 + fixture.first.bytes().size() + 68;
    // The length is given because the table holds zero bytes, which would otherwise end the string
    // early.
    std::string table(reinterpret_cast<const char*>(tableOf({"new/one.pcx", "new/two.pcx"}).data()), 128); // NOLINT
    // Old and new table are both 128 bytes, so nothing after them moves and the pak's directory
    // stays valid.
    expected.replace(tableAt, 128, table);
    EXPECT_EQ(disk.bytes, expected);

    // The neighbouring member is read through the same objects, which also shows that they can be
    // opened again after a write-back.
    ASSERT_EQ(skins.open("mod/pak0.pak:models/a/tris.md2", Access::readOnly), Refusal::none);
    EXPECT_EQ(namesOf(skins), "models/a/skin.pcx;models/a/other.pcx;");
}

TEST(ArchiveModelFile, RefusesATableReachingOutsideItsMember)
{
    // The first model's table is placed past its own end, where the second model lies in the pak.
    PakFixture fixture;
    // The offset counts from the model's own start, not the pak's, so the check has to use the
    // member's size. Against the size of the whole pak this table could seem to fit.
    fixture.first.fields[testing::Model::skinOffset] = 368;
    fixture.pak = testing::pakBytes({{"a.md2", fixture.first.bytes()}, {"b.md2", fixture.second.bytes()}});
    testing::MemoryModelFile disk(fixture.pak);
    ArchiveModelFile file(disk);
    ModelSkins skins(file);
    EXPECT_EQ(skins.open("p.pak:a.md2", Access::update), Refusal::tablePastEnd);
    // And a write past the member's end is refused by the window itself.
    ASSERT_EQ(file.open("p.pak:b.md2", FileAccess::update), FileResult::ok);
    const std::array<unsigned char, 4> bytes{1, 2, 3, 4};
    // The four bytes would end at 370, beyond the member, although the pak itself goes on with its
    // directory there. The whole write is refused, as the unchanged bytes at the end of the test
    // show.
    EXPECT_EQ(file.writeAt(366, bytes), FileResult::ioError);
    EXPECT_EQ(file.failureReason(), "the bytes would reach outside the model's place in the pak");
    EXPECT_EQ(file.close(), FileResult::ok);
    EXPECT_EQ(disk.bytes, fixture.pak);
}

// The same `file` object serves both opens while the pak's bytes are replaced in between. The
// wanted member comes first in both paks, at offset 12, and the second open must give the names
// that lie there now.
TEST(ArchiveModelFile, ReadsTheDirectoryAgainWhenThePakChanged)
{
    PakFixture fixture;
    testing::MemoryModelFile disk(fixture.pak);
    ArchiveModelFile file(disk);
    ModelSkins skins(file);
    ASSERT_EQ(skins.open("p.pak:models/a/tris.md2", Access::readOnly), Refusal::none);
    skins.close();
    // The same name now stands for the second model.
    disk.bytes = testing::pakBytes({{"models/a/tris.md2", fixture.second.bytes()}, {"x.md2", fixture.first.bytes()}});
    ASSERT_EQ(skins.open("p.pak:models/a/tris.md2", Access::readOnly), Refusal::none);
    EXPECT_EQ(namesOf(skins), "models/b/one.pcx;models/b/two.pcx;");
}

TEST(ArchiveModelFile, ReadsAZipMemberButNeverWritesIt)
{
    testing::Model model;
    const std::string zip = testing::zipBytes({{"models/a/tris.md2", model.bytes(), 8}});
    testing::MemoryModelFile disk(zip);
    ArchiveModelFile file(disk);
    ModelSkins skins(file);
    ASSERT_EQ(skins.open("p.pk3:models/a/tris.md2", Access::readOnly), Refusal::none);
    EXPECT_TRUE(file.openedZipMember());
    EXPECT_FALSE(disk.isOpen); // the archive is closed once the member is unpacked
    EXPECT_EQ(namesOf(skins), "models/a/skin.pcx;models/a/other.pcx;");
    skins.close();

    // Opening for update is refused at once, before any write could be tried, and the advice for
    // the user comes from `openProblem()` rather than from the result code.
    EXPECT_EQ(file.open("p.pk3:models/a/tris.md2", FileAccess::update), FileResult::notFound);
    EXPECT_EQ(file.openProblem(),
              "a model inside a zip archive is not rewritten in place (its checksums and compression would have to "
              "be made again): unpack the archive, rewrite the loose models, and pack it again");
    EXPECT_EQ(disk.bytes, zip);
}

// Each problem starts with the archive's path. In the second case the requested `x.md2` is not the
// faulty entry: one bad name makes the whole pak unusable. In the third the suffix only marks the
// path as an archive, and the first bytes decide its kind.
TEST(ArchiveModelFile, SaysWhyAMemberCannotBeOpened)
{
    PakFixture fixture;
    struct Case {
        std::string archive;
        std::string path;
        std::string problem;
    };
    const std::vector<Case> cases = {
        {fixture.pak, "p.pak:models/c/tris.md2", "p.pak: no member models/c/tris.md2"},
        {testing::pakBytes({{"../x.md2", "x"}}), "p.pak:x.md2", "p.pak: entry 1 (../x.md2): a \"..\" component"},
        {"not an archive at all", "p.zip:x.md2", "p.zip: not an archive (it starts with neither PACK nor a zip record)"},
    };
    for (const Case& c : cases) {
        testing::MemoryModelFile disk(c.archive);
        ArchiveModelFile file(disk);
        EXPECT_EQ(file.open(c.path, FileAccess::readOnly), FileResult::notFound) << c.path;
        EXPECT_EQ(file.openProblem(), c.problem);
        // A failed open must not leave the archive open behind it.
        EXPECT_FALSE(disk.isOpen);
    }
}

// The directory's name contains `.pak`, but no colon follows an archive suffix, so the whole path
// goes to the disk unsplit and offsets count from the start of the file.
TEST(ArchiveModelFile, OpensALooseModelAsItIs)
{
    testing::Model model;
    testing::MemoryModelFile disk(model.bytes());
    ArchiveModelFile file(disk);
    ModelSkins skins(file);
    ASSERT_EQ(skins.open("models/a.pak.d/tris.md2", Access::update), Refusal::none);
    EXPECT_EQ(disk.openedPath, "models/a.pak.d/tris.md2");
    ASSERT_EQ(skins.writeBack(tableOf({"x.pcx", "y.pcx"})), md2::WriteBack::done);
    EXPECT_EQ(disk.bytes.substr(68, 5), "x.pcx");
}

} // namespace
} // namespace pathmend::archive
