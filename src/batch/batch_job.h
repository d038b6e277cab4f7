// One batch run: every model the paths lead to, listed, checked or rewritten in turn, each
// model's outcome reported as it ends, and the tally kept for the summary.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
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
    // Why the model file's last open failed when an archive is the cause (the archive refused,
    // no such member, a zip member asked for writing); empty otherwise.
    virtual std::string openProblem() { return {}; }
    // True once an interrupt asks the run to stop after the model at hand.
    virtual bool interrupted() = 0;
    // A model whose new names were handed to the system: they must be on the storage before
    // the summary counts them.
    virtual void rewrote(const std::string& path) = 0;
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
    bool readTable(md2::ModelSkins& skins, const std::string& path, md2::Access access, std::uint32_t& skinCount);
    void listModel(const std::string& path, std::uint32_t skinCount);
    void checkModel(const std::string& path, std::uint32_t skinCount);
    void rewriteModel(md2::ModelSkins& skins, const std::string& path, std::uint32_t skinCount);
    // True when the model was rewritten; otherwise the failure is reported.
    bool writeBack(md2::ModelSkins& skins, const std::string& path);
    void countRewritten(std::uint64_t changedNames, const std::vector<std::uint64_t>& byRule);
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
    // Where a stored name is converted for showing and looking up, when it must be (code_pages.h).
    std::string shownName_;
    const PlanModel* planned_ = nullptr; // rewrite --plan: the plan's model at hand
};

} // namespace pathmend::batch
