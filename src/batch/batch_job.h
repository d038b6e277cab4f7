// One batch run: every model the paths lead to, listed, checked or rewritten in turn, each
// model's outcome reported as it ends, and the tally kept for the summary.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "batch/batch_text.h"
#include "batch/journal.h"
#include "batch/model_walk.h"
#include "batch/name_rules.h"
#include "batch/plan.h"
#include "batch/game_files.h"
#include "batch/skin_check.h"
#include "console/console.h"
#include "md2/model_skins.h"
#include "model_file/model_file.h"

namespace pathmend::batch {

// The largest skin table a run takes on: 65,536 skins, 4 MiB. A model whose header claims more
// is refused with that reason before any of its table is read, so no header, however large its
// count, makes the run ask for more than a few times this much memory for one model. Real models
// have a few dozen skins at most.
inline constexpr std::uint32_t kMostSkinsPerModel = 65536;

// A rewrite with a journal writes its models in batches: each model of a batch is opened, locked,
// read and its record appended to the journal; then one sync of the journal covers them all, and
// only then is each written and closed. While one batch's sync goes on (in the background), the
// next is read. A batch holds at most this many models (each an open file: two batches stay far
// below the usual limit of open files, and a lower limit makes them smaller) and this many bytes
// of new tables (at least one table, whatever its size). Benchmark: a rewrite of every model of
// 10,000 takes as long with 32 as with 64, and at 100,000 the 64 files fewer held open keep 0.6
// MiB less (their buffers' first pages).
inline constexpr std::size_t kModelsPerWriteBatch = 32;
inline constexpr std::size_t kBytesPerWriteBatch = std::size_t{4} * 1024 * 1024;

struct BatchOptions {
    Command command = Command::list;
    bool json = false;
    bool dryRun = false;
    std::vector<std::string> bases; // check
    std::vector<NameRule> rules;    // rewrite
    // rewrite --plan: the new names of each model the plan names, in place of rules; the plan
    // outlives the run's jobs.
    const Plan* plan = nullptr;
    bool printPlan = false; // check --plan: the renames that would find each skin, not the check lines
};

// Where a run's words go: results to standard output; messages, the summary and the progress
// line to standard error.
class BatchReport {
public:
    virtual ~BatchReport() = default;
    virtual void results(std::string_view text) = 0;
    // The first failure of a write of results so far; `sendHeld` first sends on whatever results
    // are held back. After a failure the run writes no more results and stops before the next model.
    virtual const OutputFailure& resultsFailure(bool sendHeld) = 0;
    virtual void message(std::string_view line) = 0;
    // The run has come to a model; the report may show how far it is.
    virtual void reached(std::uint64_t models, const std::string& path) = 0;
};

// What the run asks of its surroundings besides the report.
class BatchServices {
public:
    virtual ~BatchServices() = default;
    // The model file the steps work on; one for the whole run.
    virtual ModelFile& modelFile() = 0;
    // The model files a rewrite with a journal holds open at once, each for a model whose
    // write-back waits for the journal's next sync: how many there are, and the one at `index`
    // (from 0). By default only modelFile(): then each model's record is synced on its own.
    virtual std::size_t writeBackFiles() { return 1; }
    virtual ModelFile& writeBackFile(std::size_t /*index*/) { return modelFile(); }
    // Why the last open of `file` (one of the model files above) failed when an archive is the
    // cause (the archive refused, no such member, a zip member asked for writing); empty otherwise.
    virtual std::string openProblem(const ModelFile& /*file*/) { return {}; }
    // True once an interrupt asks the run to stop after the model at hand.
    virtual bool interrupted() = 0;
    // A model whose new names were handed to the system: they must be on the storage before
    // the summary counts them. `identity` is the file's as it was opened (all zero when unknown).
    virtual void rewrote(const std::string& path, ModelFile::Identity identity) = 0;
    // Waits until every model rewritten so far is on the storage; false, with the reason, when
    // that failed.
    virtual bool makeDurable(std::string& failure) = 0;
    // Where a rewrite records what it changes before it writes it; nullptr for none.
    virtual UndoJournal* journal() { return nullptr; }
};

class BatchJob final : public ModelVisitor {
public:
    BatchJob(BatchOptions options, BatchReport& report, BatchServices& services, file_system::FileSystem& files);

    bool model(const std::string& path) override;
    bool listedModel(const std::string& path, const file_system::Identity& listed,
                     const file_system::EntryPlace& place) override;
    // Writes the models waiting for the journal's sync: the sync, then each write-back, each
    // model's messages in the order of the walk. Done before the run stops, before the summary,
    // and wherever the run must wait for something else (more paths to read).
    void flushWrites();
    // Puts back the old table the record holds, where the model still holds, at each byte of its
    // table, the recorded old or new byte; refuses it otherwise. False when the run stops (an
    // interrupt).
    bool undo(const JournalRecord& record);
    void problem(const std::string& path, std::string_view reason) override;
    // A path the run names that it cannot take as a model (a plan's path that was handed on
    // before under another name): counted as a model, refused with the reason.
    void refuseModel(const std::string& path, std::string_view reason);
    // An archive that reaches the job was passed over (a rewrite without --archives): counted
    // for the summary.
    bool archive(const std::string& path, bool named) override;

    // Makes what was rewritten durable, then writes the summary; the exit status (0 or 1). When
    // the reader of the results has gone, no summary: the run ends quietly.
    int finish();
    const Tally& tally() const { return tally_; }
    // For a run spread over several jobs: the counts so far, handed over and started again from
    // zero; and counts another job handed over, added to this job's.
    Tally takeTally();
    void addTally(const Tally& more);

private:
    // Reads the model's stored table into table_ (none for a model without skins), leaving the
    // model open for a write-back; false when the model is refused (reported, and closed).
    bool readTable(md2::ModelSkins& skins, const std::string& path, md2::Access access,
                   const ModelFile::Listed& listed, std::uint32_t& skinCount);
    void listModel(const std::string& path, std::uint32_t skinCount);
    void checkModel(const std::string& path, std::uint32_t skinCount);
    void rewriteModel(md2::ModelSkins& skins, const std::string& path, std::uint32_t skinCount);
    // What a model's rewrite adds to the tally once it is written.
    struct Rewritten {
        std::uint64_t changedNames = 0;
        std::vector<std::uint64_t> byRule;
    };
    struct Waiting;
    // Writes the model at hand, or, with a journal, appends its record and adds it to the batch
    // waiting for the journal's sync; a failure is reported.
    void writeBack(md2::ModelSkins& skins, const std::string& path, Rewritten rewritten);
    // The write-back itself, once the model's record is on the storage (if there is a journal):
    // counted when done, reported when not.
    void finishWriteBack(md2::ModelSkins& skins, const std::string& path, std::span<const unsigned char> table,
                         const Rewritten& rewritten);
    // The model's lock, for a model of a batch: where another run holds it, the batch is written
    // first, so that the wait holds no other model locked.
    md2::WriteBack lockInBatch(md2::ModelSkins& skins);
    // Ends `models` (a batch): with `synced`, each model written; otherwise none, the first
    // saying `failure` (when given) and each the journal's failure.
    void endBatch(std::vector<Waiting>& models, bool synced, const std::string& failure);
    // The batch read so far is full: the one before it waits for its sync and is written, and
    // this one's sync starts, to go on while the next is read.
    void nextBatch();
    // Waits for the sync of the batch that is syncing, and writes it (or, if the sync failed,
    // says so for each of its models).
    void finishSyncing();
    std::size_t modelsPerBatch();
    // True when a waiting model holds the file at `slot`.
    bool holds(std::size_t slot) const;
    void countRewritten(std::uint64_t changedNames, const std::vector<std::uint64_t>& byRule);
    // A message of the model at hand, or of the walk: said at once, or, while models wait in the
    // batch, after theirs.
    void say(std::string_view line);
    // The first of the batch's files that no waiting model holds, and its steps.
    std::size_t freeSlot() const;
    md2::ModelSkins& slotSkins(std::size_t slot);
    // True when a model of the batch is the file `identity` names (or the identity is unknown).
    bool heldInBatch(ModelFile::Identity identity) const;
    // Turns table_ into the new table: the changed names' fields rewritten, the others as stored.
    void renameInPlace(std::uint32_t skinCount);
    // The new name of skin `index` (from 0), stored as `old`: the plan's, or the rules' (each rule
    // that changed it counted in `byRule`).
    std::string newName(std::uint32_t index, std::string_view old, std::vector<std::uint64_t>* byRule = nullptr) const;
    // A model the plan names: false, with the model refused, when a skin the plan names is not
    // there or does not hold the name the plan says it holds.
    bool matchesPlan(const std::string& path, std::uint32_t skinCount);
    // check --plan: the plan line that renames skin `index` to the name that was found, if any.
    void addPlanLine(const std::string& path, std::uint32_t index, std::string_view name, const CheckResult& result);
    // Sends the results gathered so far once they make a piece.
    void sendSome();
    // Sends the results gathered so far; false once a write of results has failed.
    bool sendAll();
    void refuse(const std::string& path, std::string_view reason);
    // A model whose bytes could not be read: "ERROR: Could not read PATH: reason".
    void refuseUnread(const std::string& path, std::string_view reason);
    std::string_view storedName(std::uint32_t index) const;

    BatchOptions options_;
    BatchReport& report_;
    BatchServices& services_;
    std::unique_ptr<GameFiles> gameFiles_; // check: the places searched
    std::unique_ptr<SkinChecker> checker_;
    Tally tally_;
    // The stored table of the model at hand, turned into the new one for its write-back; it keeps
    // its storage from model to model, so it grows to the largest table only.
    std::vector<unsigned char> table_;
    std::vector<std::uint64_t> nameByRule_; // which rules changed the name at hand
    std::string out_;
    std::string journalFailure_; // why the undo journal could not be written; no write after it

    // A model whose record is in the journal, waiting for the journal's sync to be written.
    struct Waiting {
        std::size_t slot = 0; // its file: services_.writeBackFile(slot)
        std::string path;
        std::vector<unsigned char> table; // the new table
        Rewritten rewritten;
        std::string messagesAfter; // the messages of later models, said after its own
    };
    std::vector<Waiting> batch_;   // being read, their records appended
    std::vector<Waiting> syncing_; // their records' sync under way
    bool syncStarted_ = false;     // the journal's sync for syncing_ was started
    std::size_t batchBytes_ = 0;
    std::vector<std::unique_ptr<md2::ModelSkins>> slots_; // the steps over each write-back file
    std::vector<bool> slotHeld_; // by a waiting model, for each slot
    std::set<std::pair<std::uint64_t, std::uint64_t>> heldFiles_; // the waiting models' identities
    std::set<std::string> heldArchives_; // the archives waiting models are in (kept until none waits)
    // Where a stored name is converted for showing and looking up, when it must be (code_pages.h).
    std::string shownName_;
    const PlanModel* planned_ = nullptr; // rewrite --plan: the plan's model at hand
};

} // namespace pathmend::batch
