// A rewrite with its undo journal, over several in-memory models on one disk: the records of a
// batch synced once before any of its models is written, messages in the order of the walk, a
// journal that fails leaving the models as they were; and the run cut after every write-path call
// (a table torn at every 512-byte block as well), after which `undo` of what the journal holds
// makes every model its old self again.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "batch/batch_job.h"
#include "batch/journal.h"
#include "memory_file_system.h"
#include "memory_journal.h"
#include "memory_model_file.h"
#include "model_bytes.h"

namespace pathmend::batch {
namespace {

using testing::MemoryDisk;
using testing::MemoryJournal;
using testing::MemoryModelFile;
using testing::Model;

class Record final : public BatchReport {
public:
    std::string err;
    OutputFailure failure;
    void results(std::string_view /*text*/) override {}
    const OutputFailure& resultsFailure(bool /*sendHeld*/) override { return failure; }
    void message(std::string_view line) override { err += line; }
    void reached(std::uint64_t /*models*/, const std::string& /*path*/) override {}
};

// The run's surroundings on one disk: `count` model files to hold open, the journal, and the
// sync of the whole disk at the end (one write-path call).
class DiskServices final : public BatchServices {
public:
    DiskServices(MemoryDisk& disk, UndoJournal* journal, std::size_t count) : disk_(disk), journal_(journal)
    {
        for (std::size_t i = 0; i < count; ++i) {
            files.push_back(std::make_unique<MemoryModelFile>(disk));
        }
    }
    std::vector<std::unique_ptr<MemoryModelFile>> files;
    std::vector<std::string> rewritten;

    ModelFile& modelFile() override { return *files[0]; }
    std::size_t writeBackFiles() override { return files.size(); }
    ModelFile& writeBackFile(std::size_t index) override { return *files.at(index); }
    bool interrupted() override { return interruptAt != 0 && ++asked >= interruptAt; }
    int interruptAt = 0; // the interrupt comes at this question, counted from 1; never when 0
    int asked = 0;
    void rewrote(const std::string& path, ModelFile::Identity /*identity*/) override { rewritten.push_back(path); }
    bool makeDurable(std::string& /*failure*/) override
    {
        static_cast<void>(disk_.admit("", false, 0, 0));
        return true;
    }
    UndoJournal* journal() override { return journal_; }

private:
    MemoryDisk& disk_;
    UndoJournal* journal_;
};

// A model of `names`, its table at 68 and the model's data after it.
std::string modelOf(const std::vector<std::string>& names)
{
    Model model;
    const auto grown = static_cast<std::uint32_t>(64 * names.size()) - 128U;
    model.names = names;
    model.fields[Model::skinCount] = static_cast<std::uint32_t>(names.size());
    for (std::size_t field = 11; field <= 15; ++field) {
        model.fields[field] += grown;
    }
    model.length += grown;
    return model.bytes();
}

std::vector<std::string> manyNames(int count)
{
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        names.push_back("Models\\Big\\Skin" + std::to_string(i) + ".PCX");
    }
    return names;
}

struct Outcome {
    std::string err;
    int status = 0;
};

Outcome rewriteAll(DiskServices& services, const std::vector<std::string>& paths, bool allTaken = true)
{
    Record report;
    testing::MemoryFileSystem files;
    BatchOptions options;
    options.command = Command::rewrite;
    options.rules = {slashesRule(), lowerRule()};
    BatchJob job(options, report, services, files);
    for (const std::string& path : paths) {
        const bool goOn = job.model(path);
        EXPECT_TRUE(goOn || !allTaken) << path;
        if (!goOn) {
            break;
        }
    }
    const int status = job.finish();
    return {report.err, status};
}

// Undoes the journal's records, newest first, as `pathmend-batch undo` does.
Outcome undoAll(MemoryDisk& disk, const JournalReading& journal)
{
    DiskServices services(disk, nullptr, 1);
    Record report;
    testing::MemoryFileSystem files;
    BatchOptions options;
    options.command = Command::undo;
    BatchJob job(options, report, services, files);
    for (auto record = journal.records.rbegin(); record != journal.records.rend(); ++record) {
        EXPECT_TRUE(job.undo(*record));
    }
    const int status = job.finish();
    return {report.err, status};
}

TEST(BatchJournal, OneSyncCoversEachBatchBeforeAnyOfItsModelsIsWritten)
{
    MemoryDisk disk;
    std::vector<std::string> paths;
    for (int i = 0; i < 7; ++i) {
        paths.push_back("m" + std::to_string(i) + ".md2");
        disk.files[paths.back()] = modelOf({"Models\\M" + std::to_string(i) + ".PCX", "keep.png"});
    }
    const std::map<std::string, std::string> before = disk.files;
    MemoryJournal journal(disk);
    DiskServices services(disk, &journal, 6); // batches of three models, two at a time
    const Outcome run = rewriteAll(services, paths);
    EXPECT_EQ(run.err, "rewrote 7 of 7 models, 7 names (--slashes 7, --lower 7)\n");
    EXPECT_EQ(journal.appends, 7);
    EXPECT_EQ(journal.syncs, 3) << "models 1-3, 4-6 and 7";
    // Every model's table is written only after a sync of the journal that came after its record.
    std::size_t recordsWritten = 0;
    std::size_t recordsSynced = 0;
    std::vector<std::string> order;
    for (const MemoryDisk::Call& call : disk.calls) {
        if (call.path == "undo.jsonl") {
            if (call.write) {
                ++recordsWritten;
            } else {
                recordsSynced = recordsWritten;
            }
        } else if (call.write) {
            order.push_back(call.path);
            EXPECT_LE(order.size(), recordsSynced) << call.path << " written before its record was synced";
        }
    }
    EXPECT_EQ(order, paths);
    EXPECT_EQ(services.rewritten, paths);
    for (const auto& file : services.files) {
        EXPECT_FALSE(file->isOpen);
        EXPECT_EQ(file->writesWithoutLock, 0);
    }
    const JournalReading reading = parseJournal(journal.text());
    ASSERT_EQ(reading.records.size(), 7U);
    EXPECT_EQ(undoAll(disk, reading).err, "restored 7 of 7 models\n");
    for (const std::string& path : paths) {
        EXPECT_EQ(disk.files[path], before.at(path)) << path;
    }
}

TEST(BatchJournal, MessagesComeInTheOrderOfTheWalkAndAFailedJournalLeavesItsModelsUnwritten)
{
    const auto tree = [] {
        MemoryDisk disk;
        disk.files["a.md2"] = modelOf({"M\\A.PCX", "b.pcx"});
        disk.files["b.md2"] = "not a model";
        disk.files["c.md2"] = modelOf({"M\\C.PCX", "b.pcx"});
        disk.files["d.md2"] = modelOf({"M\\D.PCX", "b.pcx"});
        return disk;
    };
    const std::vector<std::string> paths = {"a.md2", "b.md2", "c.md2", "gone.md2", "d.md2"};
    {
        // c.md2 changes behind the run's back: its failure is said after a's write-back and the
        // refusal of b, before gone.md2's.
        MemoryDisk disk = tree();
        MemoryJournal journal(disk);
        DiskServices services(disk, &journal, 8);
        // The file c.md2 is read through: a's is held in the batch, b's was let go at its refusal.
        services.files[1]->changedSinceOpen = true;
        const Outcome run = rewriteAll(services, paths);
        EXPECT_EQ(run.err, "ERROR: b.md2: Format is not IDP2\n"
                           "ERROR: c.md2 changed during the run; the new names were not written\n"
                           "ERROR: Could not read gone.md2: No such file or directory\n"
                           "rewrote 2 of 5 models, 2 names (--slashes 2, --lower 2); 2 refused; 1 failed\n");
        EXPECT_EQ(journal.syncs, 1);
        EXPECT_EQ(services.rewritten, (std::vector<std::string>{"a.md2", "d.md2"}));
    }
    // The journal's sync fails: no model of the batch is written; its first says why.
    for (const bool appendFails : {false, true}) {
        MemoryDisk disk = tree();
        const std::map<std::string, std::string> before = disk.files;
        MemoryJournal journal(disk);
        (appendFails ? journal.appendFailure : journal.syncFailure) = "No space left on device";
        DiskServices services(disk, &journal, 8);
        const Outcome run = rewriteAll(services, paths);
        EXPECT_EQ(run.err, "ERROR: a.md2: not written: the undo journal could not be written: No space left on device\n"
                           "ERROR: b.md2: Format is not IDP2\n"
                           "ERROR: c.md2: not written: the undo journal could not be written\n"
                           "ERROR: Could not read gone.md2: No such file or directory\n"
                           "ERROR: d.md2: not written: the undo journal could not be written\n"
                           "rewrote 0 of 5 models, 0 names (--slashes 0, --lower 0); 2 refused; 3 failed\n")
            << appendFails;
        disk.files.erase("undo.jsonl");
        EXPECT_EQ(disk.files, before) << appendFails;
        EXPECT_EQ(journal.syncs, appendFails ? 0 : 1) << "never synced again after a failed sync";
        for (const auto& file : services.files) {
            EXPECT_FALSE(file->isOpen);
        }
    }
}

TEST(BatchJournal, AnInterruptWritesTheModelsWaitingInTheBatchAndStopsBeforeTheNext)
{
    MemoryDisk disk;
    const std::vector<std::string> paths = {"a.md2", "b.md2", "c.md2", "d.md2"};
    for (const std::string& path : paths) {
        disk.files[path] = modelOf({"M\\X.PCX", "y.pcx"});
    }
    const std::map<std::string, std::string> before = disk.files;
    MemoryJournal journal(disk);
    DiskServices services(disk, &journal, 8);
    services.interruptAt = 4; // after b.md2: each model asks before and after itself
    const Outcome run = rewriteAll(services, paths, false);
    EXPECT_EQ(run.err, "rewrote 2 of 2 models, 2 names (--slashes 2, --lower 2); interrupted\n");
    EXPECT_EQ(services.rewritten, (std::vector<std::string>{"a.md2", "b.md2"}));
    EXPECT_EQ(journal.syncs, 1);
    EXPECT_EQ(disk.files.at("c.md2"), before.at("c.md2"));
    for (const auto& file : services.files) {
        EXPECT_FALSE(file->isOpen);
    }
}

TEST(BatchJournal, AModelHeldByAnotherRunIsWaitedForWithNoOtherModelHeld)
{
    MemoryDisk disk;
    for (const char* path : {"a.md2", "b.md2", "c.md2"}) {
        disk.files[path] = modelOf({"M\\X.PCX", "y.pcx"});
    }
    MemoryJournal journal(disk);
    DiskServices services(disk, &journal, 8);
    // b.md2's file finds the lock held at the try in the batch; the wait after it gets it, once
    // a.md2 is written.
    services.files[1]->lockTriesHeldElsewhere = 1;
    std::vector<bool> aOpenAtTheWait;
    services.files[1]->onLock = [&] { aOpenAtTheWait.push_back(services.files[0]->isOpen); };
    const Outcome run = rewriteAll(services, {"a.md2", "b.md2", "c.md2"});
    EXPECT_EQ(run.err, "rewrote 3 of 3 models, 3 names (--slashes 3, --lower 3)\n");
    EXPECT_EQ(aOpenAtTheWait, std::vector<bool>{false});
    EXPECT_EQ(journal.syncs, 2);
}

// The cut run's sweep: for each write-path call k of a whole run, the run cut after call k; when
// call k is a write, also torn at each 512-byte boundary of the file inside it. After each, undo
// of the journal as a kill leaves it (every byte written) and as a power cut does (up to its
// last sync) must leave every model byte for byte as it was.
TEST(BatchJournal, AfterARunCutAtAnyWritePathCallUndoLeavesEveryModelItsOldSelf)
{
    MemoryDisk tree;
    tree.files["a.md2"] = modelOf({"Models\\A.PCX", "keep.png"});
    tree.files["b.md2"] = modelOf(manyNames(20)); // its table, at 68, spans three 512-byte blocks
    tree.files["c.md2"] = modelOf({"kept.png", "also.png"}); // needs no change: never written
    tree.files["d.md2"] = modelOf({"D.PCX", "E.PCX"});
    tree.files["e.md2"] = modelOf(manyNames(9));
    tree.files["f.md2"] = "not a model"; // refused: never written
    tree.files["g.md2"] = modelOf(manyNames(40)); // 68 to 2628: five blocks
    tree.files["h.md2"] = modelOf({"H.PCX", "i.png"});
    const std::map<std::string, std::string> before = tree.files;
    const std::vector<std::string> paths = {"a.md2", "b.md2", "c.md2", "d.md2", "e.md2", "f.md2", "g.md2", "h.md2"};
    constexpr int kChanged = 6;

    const auto cutRun = [&](std::optional<int> cut, std::optional<std::uint64_t> tear) {
        MemoryDisk disk = tree;
        disk.cutAfter = cut;
        disk.tearAt = tear;
        MemoryJournal journal(disk);
        DiskServices services(disk, &journal, 4); // batches of two, one syncing while the next is read
        rewriteAll(services, paths);
        return std::make_pair(disk, journal.synced);
    };
    const auto [whole, wholeSynced] = cutRun(std::nullopt, std::nullopt);
    const std::vector<MemoryDisk::Call> calls = whole.calls;
    ASSERT_EQ(whole.files.at("undo.jsonl").size(), wholeSynced);

    int cutPoints = 0;
    int tears = 0;
    int notOld = 0;
    for (int k = 1; k <= static_cast<int>(calls.size()); ++k) {
        const MemoryDisk::Call& call = calls[static_cast<std::size_t>(k) - 1];
        std::vector<std::optional<std::uint64_t>> tearsHere = {std::nullopt};
        if (call.write) {
            for (std::uint64_t boundary = (call.offset / 512 + 1) * 512; boundary < call.offset + call.size;
                 boundary += 512) {
                tearsHere.emplace_back(boundary);
            }
        }
        for (const std::optional<std::uint64_t>& tear : tearsHere) {
            ++(tear ? tears : cutPoints);
            auto [disk, synced] = cutRun(k, tear);
            const std::string landed = disk.files.count("undo.jsonl") != 0 ? disk.files.at("undo.jsonl") : "";
            for (const bool powerCut : {false, true}) {
                MemoryDisk after = disk;
                after.cutAfter.reset();
                after.tearAt.reset();
                const JournalReading journal = parseJournal(powerCut ? landed.substr(0, synced) : landed);
                ASSERT_EQ(journal.problem, "") << k;
                const Outcome undo = undoAll(after, journal);
                for (const std::string& path : paths) {
                    if (after.files.at(path) != before.at(path)) {
                        ++notOld;
                        ADD_FAILURE() << path << " not its old self after a cut after call " << k << " ("
                                      << (call.write ? "write" : "sync") << " of " << call.path << ")"
                                      << (tear ? " torn at " + std::to_string(*tear) : std::string())
                                      << (powerCut ? ", journal as synced" : ", journal as written") << "\n"
                                      << undo.err;
                    }
                }
            }
        }
    }
    // Each changed model's record, table write and close, a journal sync per batch of two, the
    // disk's sync; b.md2's table torn at 512 and 1024, e.md2's at 512, g.md2's at 512 to 2560,
    // records torn where they cross a block.
    EXPECT_EQ(cutPoints, 3 * kChanged + kChanged / 2 + 1);
    EXPECT_GE(tears, 2 + 1 + 5);
    EXPECT_EQ(notOld, 0);
    std::printf("cut points %d, tears %d, models not wholly old after undo %d\n", cutPoints, tears, notOld); // NOLINT
}

} // namespace
} // namespace pathmend::batch
