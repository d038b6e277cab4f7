// The job's two steps against an in-memory model file: each refusal with the header read so far,
// the stored names read one by one or whole, a model opened for reading only that is never
// written, and the write-back's safeguards and messages.
#include "md2/model_skins.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "memory_model_file.h"
#include "model_bytes.h"

namespace pathmend::md2 {
namespace {

using testing::MemoryModelFile;
using testing::Model;

// Gives a name the form it has in the table: 64 bytes, filled up with zeros. "one.pcx" becomes its
// 7 characters and 57 zero bytes; a name longer than 64 would be cut silently.
std::string entry(std::string name)
{
    name.resize(64, '\0');
    return name;
}

// The span only points into the string, so the string has to outlive its use. A temporary passed
// straight into a call lasts until that full expression ends, but a span kept from one would
// dangle.
std::span<const unsigned char> bytesOf(const std::string& text)
{
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

TEST(ModelSkins, RefusalsCloseTheFileUnwrittenAndKeepTheHeaderReadSoFar)
{
    struct Case {
        const char* what;
        std::function<void(Model&)> change;
        Refusal refusal;
        std::string_view message;
        // Zero after a refusal by magic or by skin count: with no skins the file still says 2
        // frames, yet 0 is expected. The placement refusals keep the 2 skins and 2 frames that
        // were read.
        std::uint32_t skinCount; // as header() gives it afterwards
        std::uint32_t frameCount;
    };
    // The two skins take 128 bytes and the texture coordinates begin at 196. At offset 67 the
    // table ends at 195, so it touches nothing but the last header byte; at 100 it would end at
    // 228, inside the model data; at 368 it clears the data but the file has already ended.
    // 0x7FFFFFFF plus 128 no longer fits a signed 32-bit number.
    const Case cases[] = {
        {"a model to list", [](Model&) {}, Refusal::none, "", 2, 2},
        {"wrong magic", [](Model& m) { m.magic = "IDP3"; }, Refusal::notIdp2, "Format is not IDP2", 0, 0},
        {"empty file",
         [](Model& m) {
             // Both changes are needed: Model::bytes() puts the names at offset 68, and replacing
             // there in an empty string would throw std::out_of_range.
             m.length = 0;
             m.names.clear();
         },
         Refusal::notIdp2, "Format is not IDP2", 0, 0},
        {"no skins", [](Model& m) { m.fields[Model::skinCount] = 0; }, Refusal::noSkins,
         "There's no skins bound to this model", 0, 0},
        {"over the header", [](Model& m) { m.fields[Model::skinOffset] = 67; }, Refusal::tableOverHeader,
         "ERROR: Skin table overlaps the header", 2, 2},
        {"out of reach", [](Model& m) { m.fields[Model::skinOffset] = 0x7FFFFFFF; }, Refusal::tableOutOfReach,
         "ERROR: Skin table is out of reach", 2, 2},
        {"over the model data", [](Model& m) { m.fields[Model::skinOffset] = 100; }, Refusal::tableOverModel,
         "ERROR: Skin table overlaps the model data", 2, 2},
        {"past the end", [](Model& m) { m.fields[Model::skinOffset] = 368; }, Refusal::tablePastEnd,
         "ERROR: Skin table lies past the end of the file", 2, 2},
    };
    for (const Case& c : cases) {
        for (const Access access : {Access::readOnly, Access::update}) {
            SCOPED_TRACE(std::string(c.what) + (access == Access::readOnly ? ", read only" : ", update"));
            Model model;
            c.change(model);
            const std::string original = model.bytes().substr(0, model.length);
            MemoryModelFile file(original);
            ModelSkins skins(file);
            EXPECT_EQ(skins.open("m.md2", access), c.refusal);
            EXPECT_EQ(refusalMessage(c.refusal), c.message);
            EXPECT_EQ(file.openedFor, access);
            EXPECT_EQ(skins.skinCount(), c.skinCount);
            EXPECT_EQ(skins.header().frameCount, c.frameCount);
            // A refused open must have closed the file by itself. The close() that follows is thus
            // the first one after an accepted open and a repeat that must change nothing after a
            // refusal.
            EXPECT_EQ(file.isOpen, c.refusal == Refusal::none);
            skins.close();
            EXPECT_FALSE(file.isOpen);
            EXPECT_EQ(file.writeCalls, 0);
            EXPECT_EQ(file.bytes, original);
        }
    }
}

TEST(ModelSkins, AFileWhoseSizeCannotBeReadIsRefusedWithTheSystemsReason)
{
    // After the placement checks, which need no size, and before the past-the-end check, which does.
    Model model;
    const std::string original = model.bytes();
    MemoryModelFile file(original);
    file.failingState = "Input/output error";
    ModelSkins skins(file);
    EXPECT_EQ(skins.open("m.md2", Access::update), Refusal::sizeUnknown);
    EXPECT_EQ(skins.failureReason(), "Input/output error");
    EXPECT_EQ(refusalMessage(Refusal::sizeUnknown), "ERROR: Could not read the size of the model file");
    EXPECT_FALSE(file.isOpen);
    EXPECT_EQ(file.bytes, original);
    // Now the table would run from 100 to 228, over the texture coordinates at 196. The header
    // alone shows this, so that refusal is expected although the size is just as unreadable as
    // before.
    model.fields[Model::skinOffset] = 100;
    MemoryModelFile overModel(model.bytes());
    overModel.failingState = "Input/output error";
    ModelSkins refused(overModel);
    EXPECT_EQ(refused.open("m.md2", Access::update), Refusal::tableOverModel);
}

TEST(ModelSkins, AFileThatCannotBeOpenedOrReadIsSaidSoWithTheSystemsReason)
{
    // The header, a stored name and the whole table, each unreadable in turn: never taken for
    // the model's content (a wrong magic, empty names).
    Model model;
    model.names = {"a.pcx", "b.pcx"};
    MemoryModelFile file(model.bytes());
    file.openFails = true;
    file.openFailure = "Is a directory";
    ModelSkins skins(file);
    EXPECT_EQ(skins.open("m.md2", Access::readOnly), Refusal::unreadable);
    EXPECT_EQ(skins.failureReason(), "Is a directory");
    EXPECT_EQ(readFailureMessage("m.md2", skins.failureReason()), "ERROR: Could not read m.md2: Is a directory");
    EXPECT_EQ(skins.writeBack(bytesOf(std::string(128, 'n'))), WriteBack::failed);

    file.openFails = false;
    // The four bytes of the magic are correct and readable; the error begins with the first header
    // field. The same objects serve again after the refused open, so the earlier failure must not
    // linger.
    file.readErrorFrom = 4;
    EXPECT_EQ(skins.open("m.md2", Access::update), Refusal::unreadable) << "the header cut by a failed read";
    EXPECT_EQ(skins.failureReason(), "Input/output error");
    EXPECT_FALSE(file.isOpen);

    // This is byte 142. The first entry covers 68 to 131 and is read in full; the second covers
    // 132 to 195 and fails. The header ends before 68, so the open still succeeds.
    file.readErrorFrom = 68 + 64 + 10; // inside the second name
    ASSERT_EQ(skins.open("m.md2", Access::readOnly), Refusal::none);
    std::array<unsigned char, 64> name{};
    EXPECT_TRUE(skins.readNextName(name));
    EXPECT_FALSE(skins.readNextName(name));
    EXPECT_EQ(skins.failureReason(), "Input/output error");
    ASSERT_EQ(skins.open("m.md2", Access::readOnly), Refusal::none);
    std::string table(128, '?');
    EXPECT_FALSE(skins.readAllNames(std::span(reinterpret_cast<unsigned char*>(table.data()), table.size())));
    EXPECT_EQ(skins.failureReason(), "Input/output error");
    EXPECT_EQ(file.writeCalls, 0);
}

TEST(ModelSkins, StoredNamesComeOneByOneOrWhole)
{
    Model model;
    model.names = {"models/a/skin.pcx", std::string(64, 'n')}; // the second has no terminator
    MemoryModelFile file(model.bytes());
    ModelSkins skins(file);
    ASSERT_EQ(skins.open("m.md2", Access::readOnly), Refusal::none);
    std::array<unsigned char, 64> name{};
    // Takes all 64 bytes, not just those before the first zero, so that leftovers of an earlier
    // name behind a shorter one would show up in the comparison.
    const auto text = [&name] { return std::string(name.begin(), name.end()); };
    EXPECT_TRUE(skins.readNextName(name));
    EXPECT_EQ(text(), entry("models/a/skin.pcx"));
    EXPECT_TRUE(skins.readNextName(name));
    EXPECT_EQ(text(), std::string(64, 'n'));
    // The header counts two skins, so a third call still returns true but gives 64 zeros. Had it
    // read on from byte 196, it would have brought back the 'd' that fills the model data.
    EXPECT_TRUE(skins.readNextName(name));
    EXPECT_EQ(text(), std::string(64, '\0')) << "past the last entry: nothing read from the model data";

    std::string table(128, '?');
    const std::span whole(reinterpret_cast<unsigned char*>(table.data()), table.size());
    ASSERT_TRUE(skins.readAllNames(whole));
    EXPECT_EQ(table, entry("models/a/skin.pcx") + std::string(64, 'n'));
    EXPECT_FALSE(skins.readAllNames(whole.first(64))) << "a table of the wrong size";
}

TEST(ModelSkins, OpenedForReadingOnlyTheModelIsNeverWritten)
{
    const std::string original = Model().bytes();
    MemoryModelFile file(original);
    ModelSkins skins(file);
    ASSERT_EQ(skins.open("m.md2", Access::readOnly), Refusal::none);
    const WriteBack result = skins.writeBack(bytesOf(entry("one.pcx") + entry("two.pcx")));
    EXPECT_EQ(result, WriteBack::failed);
    EXPECT_EQ(writeBackMessage(result, "m.md2", skins.failureReason()),
              "ERROR: Could not write the new names to m.md2: the model was opened for reading only");
    EXPECT_EQ(file.writeCalls, 0);
    // The refusal comes before the file is asked whether it changed, yet the file still has to end
    // up closed.
    EXPECT_EQ(file.changeChecks, 0);
    EXPECT_FALSE(file.isOpen);
    EXPECT_EQ(file.bytes, original);
}

// The table counts as partly rewritten once a written byte has reached the file: a failure
// before that leaves the file as it was and says nothing more.
TEST(ModelSkins, WriteBackSafeguards)
{
    struct Case {
        const char* what;
        std::function<void(MemoryModelFile&)> setUp;
        std::string table;
        WriteBack result;
        std::string message;
        std::vector<std::string> entries; // the table afterwards
    };
    const std::string newTable = entry("one.pcx") + entry("two.pcx");
    const std::vector<std::string> oldNames{"models/a/skin.pcx", "models/a/other.pcx"};
    const std::vector<std::string> newNames{"one.pcx", "two.pcx"};
    // A message is this text, then a colon and the reason if there is one, then the note below if
    // bytes got through. With an empty reason the colon goes too.
    const std::string failed = "ERROR: Could not write the new names to m.md2";
    const std::string partly = "; the skin table is partly rewritten";
    const Case cases[] = {
        {"written whole", [](MemoryModelFile&) {}, newTable, WriteBack::done, "", newNames},
        {"changed since the open", [](MemoryModelFile& f) { f.changedSinceOpen = true; }, newTable,
         WriteBack::fileChanged, "ERROR: m.md2 changed during the run; the new names were not written", oldNames},
        {"no room at all", [](MemoryModelFile& f) { f.roomForBytes = 0; }, newTable, WriteBack::failed,
         failed + ": No space left on device", oldNames},
        {"room for the first entry",
         [](MemoryModelFile& f) {
             // Room for 64 bytes lets exactly the first of the two entries through, which leaves
             // one new name beside an old one. That sets failedPartly apart from the case with no
             // room at all, where the result is plain failed.
             f.roomForBytes = 64;
             f.failure = "File too large";
         },
         newTable, WriteBack::failedPartly, failed + ": File too large" + partly, {"one.pcx", "models/a/other.pcx"}},
        {"close after the whole table",
         [](MemoryModelFile& f) {
             // All 128 bytes are in the file here and the names read back new, but a failed close
             // means the system did not vouch for them, so the result is still failedPartly.
             f.closeFails = true;
             f.failure = "Input/output error";
         },
         newTable, WriteBack::failedPartly, failed + ": Input/output error" + partly, newNames},
        {"close with no reason",
         [](MemoryModelFile& f) {
             f.closeFails = true;
             f.failure.clear();
         },
         newTable, WriteBack::failedPartly, failed + partly, newNames},
        {"a table of another size", [](MemoryModelFile&) {}, entry("one.pcx"), WriteBack::failed,
         failed + ": the new table does not match the model's skin count", oldNames},
        {"no room for the table, known beforehand",
         [](MemoryModelFile& f) { f.reserveFailure = "No space left on device"; }, newTable, WriteBack::failed,
         failed + ": No space left on device", oldNames},
        {"held by another run", [](MemoryModelFile& f) { f.lockedElsewhere = true; }, newTable, WriteBack::inUse,
         "ERROR: m.md2 is in use by another run; the new names were not written", oldNames},
        {"a file that cannot be locked", [](MemoryModelFile& f) { f.lockFailure = "No locks available"; }, newTable,
         WriteBack::failed, failed + ": it could not be locked: No locks available", oldNames},
        // Another run's write-back that ended just before the lock was had, within the same tick
        // of the clock: the file's times tell nothing, its table does.
        {"a name rewritten before the lock",
         [](MemoryModelFile& f) { f.onLock = [&f] { f.bytes[68 + 64] = 'X'; }; }, newTable, WriteBack::fileChanged,
         "ERROR: m.md2 changed during the run; the new names were not written",
         {"models/a/skin.pcx", "Xodels/a/other.pcx"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Model model;
        MemoryModelFile file(model.bytes());
        c.setUp(file);
        ModelSkins skins(file);
        ASSERT_EQ(skins.open("m.md2", Access::update), Refusal::none);
        // The names are read before the lock, as a dialogue reads them before its answers.
        std::array<unsigned char, 64> name{};
        // The onLock case changes byte 132 (68 + 64), the first of the second name, only after
        // these reads, while changedSinceOpen stays unset. The difference therefore has to be
        // found in the stored bytes themselves.
        EXPECT_TRUE(skins.readNextName(name));
        EXPECT_TRUE(skins.readNextName(name));
        const WriteBack result = skins.writeBack(bytesOf(c.table));
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(writeBackMessage(result, "m.md2", skins.failureReason()), c.message);
        // At most one write, of the whole table at its place; the file is closed either way.
        EXPECT_LE(file.writeCalls, 1);
        if (!file.writes.empty()) {
            EXPECT_EQ(file.writes[0].offset, 68U);
        }
        // Rebuilding the whole file from the expected names also checks what lies around the
        // table, and the zeros behind each name: "one.pcx" must wipe out all of the longer
        // "models/a/skin.pcx" it replaces.
        model.names = c.entries;
        EXPECT_EQ(file.bytes, model.bytes());
        EXPECT_FALSE(file.isOpen);
        // One close in total, also where the close itself fails: it must not be tried again, and
        // no refusal may leave the file open.
        EXPECT_EQ(file.closeCalls, 1);
        EXPECT_EQ(file.writesWithoutLock, 0);
    }
}

// The digest that tells whether the table read again under the lock is the one read before it:
// the same bytes give the same digest in whatever pieces they come (a name at a time before the
// lock, larger pieces after it), and the changes another run's rewrite makes give another.
TEST(ModelSkins, TableDigestDependsOnTheBytesAloneNotOnTheirPieces)
{
    std::vector<unsigned char> table(64 * 70 + 5);
    std::uint32_t state = 12345;
    for (unsigned char& byte : table) {
        state = state * 1103515245U + 12345U;
        byte = static_cast<unsigned char>(state >> 24U);
    }
    const auto digestOf = [](const std::vector<unsigned char>& bytes, std::size_t piece) {
        ModelSkins::TableDigest digest;
        for (std::size_t at = 0; at < bytes.size(); at += piece) {
            digest.add(std::span(bytes).subspan(at, std::min(piece, bytes.size() - at)));
        }
        return digest;
    };
    const ModelSkins::TableDigest whole = digestOf(table, table.size());
    for (const std::size_t piece : {1U, 3U, 7U, 8U, 64U, 65U, 2048U, 4000U}) {
        SCOPED_TRACE(piece);
        EXPECT_EQ(digestOf(table, piece), whole);
    }
    const auto differs = [&](const char* what, const std::function<void(std::vector<unsigned char>&)>& change) {
        SCOPED_TRACE(what);
        std::vector<unsigned char> changed = table;
        change(changed);
        EXPECT_NE(digestOf(changed, 64), whole);
        EXPECT_NE(digestOf(changed, 2048), whole);
    };
    differs("one bit of the first byte", [](auto& bytes) { bytes[0] ^= 1U; });
    differs("one bit of the last byte", [](auto& bytes) { bytes.back() ^= 0x80U; });
    differs("the top bits of two words", [](auto& bytes) {
        bytes[7] ^= 0x80U;
        bytes[64 + 15] ^= 0x80U;
    });
    differs("two entries swapped", [](auto& bytes) {
        std::swap_ranges(bytes.begin(), bytes.begin() + 64, bytes.begin() + 128);
    });
    differs("an entry emptied", [](auto& bytes) { std::fill(bytes.begin() + 640, bytes.begin() + 704, 0); });
}

// The table read again in pieces of many names: a name far along rewritten before the lock is
// found, and an unchanged table is written.
TEST(ModelSkins, ALargeTableIsReadAgainWholeUnderTheLock)
{
    for (const bool rewritten : {false, true}) {
        SCOPED_TRACE(rewritten);
        Model model;
        // 98 more names than the usual model's: everything after the table moves along.
        constexpr std::uint32_t kMore = 98 * 64;
        model.fields[Model::skinCount] = 100;
        for (std::size_t field = Model::skinOffset + 1; field < model.fields.size(); ++field) {
            model.fields[field] += kMore;
        }
        model.length += kMore;
        model.names.clear();
        for (int i = 0; i < 100; ++i) {
            model.names.push_back("models/skin" + std::to_string(i) + ".pcx");
        }
        MemoryModelFile file(model.bytes());
        const std::size_t lastName = 68 + 99 * 64;
        if (rewritten) {
            file.onLock = [&file, lastName] { file.bytes[lastName] = 'X'; };
        }
        ModelSkins skins(file);
        ASSERT_EQ(skins.open("m.md2", Access::update), Refusal::none);
        std::array<unsigned char, 64> name{};
        for (int i = 0; i < 100; ++i) {
            ASSERT_TRUE(skins.readNextName(name));
        }
        const std::string table(100 * 64, 'n');
        EXPECT_EQ(skins.writeBack(bytesOf(table)), rewritten ? WriteBack::fileChanged : WriteBack::done);
        EXPECT_EQ(file.writeCalls, rewritten ? 0 : 1);
    }
}

// A lock taken between the names: those read before it are checked again, those after it are
// read under it, from the file as it is then, not from what was read ahead before the lock.
TEST(ModelSkins, NamesReadAfterTheLockComeFromTheFileUnderIt)
{
    Model model;
    MemoryModelFile file(model.bytes());
    file.onLock = [&file] { file.bytes[68 + 64] = 'X'; }; // the second name, not read yet
    ModelSkins skins(file);
    ASSERT_EQ(skins.open("m.md2", Access::update), Refusal::none);
    std::array<unsigned char, 64> name{};
    ASSERT_TRUE(skins.readNextName(name));
    ASSERT_EQ(skins.lock(), WriteBack::done);
    ASSERT_TRUE(skins.readNextName(name));
    EXPECT_EQ(std::string(name.begin(), name.end()), entry("Xodels/a/other.pcx"));
    EXPECT_EQ(skins.writeBack(bytesOf(entry("one.pcx") + entry("two.pcx"))), WriteBack::done);
    EXPECT_EQ(file.writeCalls, 1);
}

} // namespace
} // namespace pathmend::md2
