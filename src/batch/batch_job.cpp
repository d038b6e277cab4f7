// The three commands over one model at a time, on the job's steps: the skin view read with every
// check, and the write-back with every safeguard.
#include "batch/batch_job.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>

#include "archive/archive_path.h"
#include "batch/name_escape.h"
#include "console/code_pages.h"
#include "md2/model_skins.h"
#include "model_file/skin_entry.h"
#include "process/process.h"

namespace pathmend::batch {

namespace {

using md2::Access;
using md2::ModelSkins;
using md2::Refusal;

// A refusal's text without the "ERROR: " the interactive program starts it with: the batch
// message puts the model's path first.
std::string_view refusalReason(Refusal refusal)
{
    std::string_view text = md2::refusalMessage(refusal);
    constexpr std::string_view kError = "ERROR: ";
    if (text.starts_with(kError)) {
        text.remove_prefix(kError.size());
    }
    return text;
}

// Results are sent on in pieces of about this size, so a model of a million skins never has all
// its lines in memory at once.
constexpr std::size_t kResultsPiece = std::size_t{64} * 1024;

std::string numberText(std::uint64_t value)
{
    return std::to_string(value);
}

} // namespace

BatchJob::BatchJob(BatchOptions options, BatchReport& report, BatchServices& services, file_system::FileSystem& files)
    : options_(std::move(options))
    , report_(report)
    , services_(services)
{
    if (options_.command == Command::check) {
        // The bases' archives are read once, for the whole run; one that cannot be read is said
        // and left out.
        std::vector<GameFiles::Problem> problems;
        gameFiles_ = std::make_unique<GameFiles>(files, services_.modelFile(), options_.bases, problems);
        for (const GameFiles::Problem& unread : problems) {
            problem(unread.path, unread.reason);
        }
        checker_ = std::make_unique<SkinChecker>(gameFiles_->places());
    }
    tally_.byRule.assign(options_.rules.size(), 0);
    tally_.matchedByRule.assign(options_.rules.size(), 0);
    nameByRule_.assign(options_.rules.size(), 0);
}

std::string_view BatchJob::storedName(std::uint32_t index) const
{
    const auto* entry = reinterpret_cast<const char*>(table_.data()) + std::size_t{index} * kSkinNameSize; // NOLINT
    const void* zero = std::memchr(entry, 0, kSkinNameSize);
    return {entry, zero == nullptr ? kSkinNameSize : static_cast<std::size_t>(static_cast<const char*>(zero) - entry)};
}

bool BatchJob::model(const std::string& path)
{
    return listedModel(path, {}, {});
}

bool BatchJob::listedModel(const std::string& path, const file_system::Identity& listedAs,
                           const file_system::EntryPlace& place)
{
    const ModelFile::Listed listed{{listedAs.device, listedAs.number}, place};
    // An interrupt that came while the next path was being found stops the run before this model;
    // the models waiting in the batch are written first, as they would have been before it.
    if (services_.interrupted()) {
        flushWrites();
        tally_.interrupted = true;
        return false;
    }
    report_.reached(tally_.models + 1, path);
    ++tally_.models;
    // A rewrite that may write opens the model for update at once, so that it is opened once:
    // its write-back goes through the handle its names were read through. It takes the lock only
    // for a model it changes, and then reads the names again under it: a model the rules leave
    // as it is costs what a listed one does, with no lock and no status call.
    const bool mayWrite = options_.command == Command::rewrite && !options_.dryRun;
    planned_ = nullptr;
    // With a journal, the model may wait in the batch: it gets a file of its own.
    const bool batched = mayWrite && services_.journal() != nullptr;
    // A member of an archive that a waiting model is in: the archive is written first, since
    // where locks bind reads too (Windows), its directory could not be read meanwhile.
    const std::optional<archive::ArchivePath> inArchive = batched ? archive::splitArchivePath(path) : std::nullopt;
    if (inArchive && heldArchives_.contains(inArchive->archive)) {
        flushWrites();
    }
    const std::size_t slot = batched ? freeSlot() : 0;
    std::optional<ModelSkins> own;
    ModelSkins& skins = batched ? slotSkins(slot) : own.emplace(services_.modelFile());
    try {
        std::uint32_t skinCount = 0;
        bool read = readTable(skins, path, mayWrite ? Access::update : Access::readOnly, listed, skinCount);
        // The same file as a model of the batch (a second link to it, another member of its pak):
        // that one is written first, and this one read as it then is.
        if (read && batched && skinCount > 0 && heldInBatch(skins.identity())) {
            skins.close();
            flushWrites();
            read = readTable(skins, path, Access::update, listed, skinCount);
        }
        if (read) {
            switch (options_.command) {
            case Command::list:
                skins.close();
                listModel(path, skinCount);
                break;
            case Command::check:
                skins.close();
                checkModel(path, skinCount);
                break;
            case Command::rewrite:
                rewriteModel(skins, path, skinCount);
                break;
            case Command::undo:
                break; // models of a journal come through undo()
            }
        }
    } catch (const std::bad_alloc&) {
        // Memory ran out for this model alone: it is refused and the run goes on with the next,
        // so what was rewritten before it still gets its sync and its summary.
        out_.clear();
        table_.clear();
        table_.shrink_to_fit();
        refuse(path, "not enough memory for its skin table");
    }
    planned_ = nullptr;
    if (!batched || !holds(slot)) {
        skins.close();
    }
    if (!sendAll()) {
        flushWrites();
        return false;
    }
    if (services_.interrupted()) {
        flushWrites();
        tally_.interrupted = true;
        return false;
    }
    return true;
}

void BatchJob::say(std::string_view line)
{
    if (!batch_.empty()) {
        batch_.back().messagesAfter += line;
    } else if (!syncing_.empty()) {
        syncing_.back().messagesAfter += line;
    } else {
        report_.message(line);
    }
}

bool BatchJob::holds(std::size_t slot) const
{
    return slot < slotHeld_.size() && slotHeld_[slot];
}

std::size_t BatchJob::freeSlot() const
{
    const auto free = std::find(slotHeld_.begin(), slotHeld_.end(), false);
    return static_cast<std::size_t>(free - slotHeld_.begin());
}

ModelSkins& BatchJob::slotSkins(std::size_t slot)
{
    while (slots_.size() <= slot) {
        slots_.push_back(std::make_unique<ModelSkins>(services_.writeBackFile(slots_.size())));
        slotHeld_.push_back(false);
    }
    return *slots_[slot];
}

bool BatchJob::heldInBatch(ModelFile::Identity identity) const
{
    return !heldFiles_.empty()
        && (identity == ModelFile::Identity{} || heldFiles_.contains({identity.device, identity.fileNumber}));
}

void BatchJob::problem(const std::string& path, std::string_view reason)
{
    ++tally_.unreadable;
    say(errorLine(path, reason));
}

void BatchJob::refuseModel(const std::string& path, std::string_view reason)
{
    ++tally_.models;
    refuse(path, reason);
}

bool BatchJob::archive(const std::string& /*path*/, bool /*named*/)
{
    ++tally_.archivesPassedOver;
    return true;
}

void BatchJob::refuse(const std::string& path, std::string_view reason)
{
    ++tally_.refused;
    say(errorLine(path, reason));
    if (options_.json && options_.command != Command::rewrite) {
        appendJsonError(out_, path, reason);
    }
}

void BatchJob::refuseUnread(const std::string& path, std::string_view reason)
{
    ++tally_.refused;
    say(md2::readFailureMessage(escapeName(path), escapeName(reason)) + std::string(kLineEnd));
    if (options_.json && options_.command != Command::rewrite) {
        appendJsonError(out_, path, "Could not read: " + std::string(reason));
    }
}

bool BatchJob::readTable(ModelSkins& skins, const std::string& path, Access access, const ModelFile::Listed& listed,
                         std::uint32_t& skinCount)
{
    const Refusal refusal = skins.open(path, access, listed);
    if (refusal == Refusal::noSkins) {
        // A model with no skins has nothing to list, check or rename: it counts, and that is all.
        skinCount = 0;
        table_.clear();
        return true;
    }
    if (refusal == Refusal::unreadable) {
        // A model inside an archive that could not be opened: the archive's own reason.
        const std::string problem = services_.openProblem(skins.file());
        if (!problem.empty()) {
            refuse(path, problem);
        } else {
            refuseUnread(path, skins.failureReason());
        }
        return false;
    }
    if (refusal != Refusal::none) {
        refuse(path, refusalReason(refusal));
        return false;
    }
    skinCount = skins.skinCount();
    if (skinCount > kMostSkinsPerModel) {
        skins.close();
        refuse(path, "the header claims " + numberText(skinCount) + " skins, more than the "
                         + numberText(kMostSkinsPerModel) + " a model may have here");
        return false;
    }
    table_.resize(std::size_t{skinCount} * kSkinNameSize);
    if (!skins.readAllNames(table_)) {
        skins.close();
        refuseUnread(path, skins.failureReason());
        return false;
    }
    return true;
}

void BatchJob::sendSome()
{
    if (out_.size() >= kResultsPiece) {
        static_cast<void>(sendAll());
    }
}

bool BatchJob::sendAll()
{
    if (tally_.output.kind == OutputFailure::Kind::none && !out_.empty()) {
        report_.results(out_);
        tally_.output = report_.resultsFailure(false);
    }
    out_.clear();
    return tally_.output.kind == OutputFailure::Kind::none;
}

void BatchJob::listModel(const std::string& path, std::uint32_t skinCount)
{
    tally_.names += skinCount;
    if (options_.json) {
        JsonModel json(out_, path);
        for (std::uint32_t i = 0; i < skinCount; ++i) {
            json.addName(i + 1, code_pages::storedNameAsUtf8(storedName(i), shownName_), storedName(i));
            sendSome();
        }
        json.finish();
        return;
    }
    for (std::uint32_t i = 0; i < skinCount; ++i) {
        appendListLine(out_, path, i + 1, code_pages::storedNameAsUtf8(storedName(i), shownName_));
        sendSome();
    }
}

void BatchJob::checkModel(const std::string& path, std::uint32_t skinCount)
{
    tally_.names += skinCount;
    std::optional<JsonModel> json;
    if (options_.json) {
        json.emplace(out_, path);
    }
    for (std::uint32_t i = 0; i < skinCount; ++i) {
        // Looked up and shown as the game reads the stored name.
        const std::string_view name = code_pages::storedNameAsUtf8(storedName(i), shownName_);
        const CheckResult result = checker_->check(name);
        ++tally_.byStatus[static_cast<int>(result.status)];
        if (options_.printPlan) {
            addPlanLine(path, i, name, result);
        } else if (json) {
            json->addCheck(i + 1, name, storedName(i), result);
        } else {
            appendCheckLine(out_, path, i + 1, name, result);
        }
        sendSome();
    }
    if (json) {
        json->finish();
    }
}

void BatchJob::addPlanLine(const std::string& path, std::uint32_t index, std::string_view name,
                           const CheckResult& result)
{
    if (result.status != SkinStatus::letterCase && result.status != SkinStatus::extension
        && result.status != SkinStatus::slashes) {
        return;
    }
    // The name found is shown as stored names are; the plan line holds it so only if it can be
    // stored, and stored whole.
    const std::optional<std::string> stored = storedFromPlanText(result.name, storedNameForms());
    if (!stored || stored->size() > kLongestName) {
        report_.message(warningLine(escapeName(path) + ": skin " + numberText(index + 1) + ": the name found, "
                                    + escapeName(result.name) + ", "
                                    + (stored ? "is " + numberText(stored->size()) + " bytes, longer than 63"
                                              : std::string("cannot be stored"))
                                    + "; no plan line for it"));
        return;
    }
    appendChangeLine(out_, path, index + 1, name, result.name);
}

bool BatchJob::matchesPlan(const std::string& path, std::uint32_t skinCount)
{
    return std::ranges::all_of(planned_->renames, [&](const PlanRename& rename) {
        if (rename.skin > skinCount) {
            refuse(path, "the plan renames skin " + numberText(rename.skin) + ", but the model has "
                             + numberText(skinCount) + (skinCount == 1 ? " skin" : " skins") + "; left as it is");
            return false;
        }
        // Compared as the plan shows names, which is how the plan's line was printed.
        const std::string_view stored = code_pages::storedNameAsUtf8(storedName(rename.skin - 1), shownName_);
        if (stored != rename.oldName) {
            refuse(path, "skin " + numberText(rename.skin) + " is '" + std::string(stored) + "', not '"
                             + rename.oldName + "' as the plan says; left as it is");
            return false;
        }
        return true;
    });
}

std::string BatchJob::newName(std::uint32_t index, std::string_view old, std::vector<std::uint64_t>* byRule) const
{
    if (planned_ != nullptr) {
        const PlanRename* rename = planned_->find(index + 1);
        return rename != nullptr ? rename->newName : std::string(old);
    }
    return applyRules(options_.rules, index + 1, old, byRule);
}

void BatchJob::rewriteModel(ModelSkins& skins, const std::string& path, std::uint32_t skinCount)
{
    if (options_.plan != nullptr) {
        // The plan names its models by the paths they are opened by; any other model the walk
        // of a plan's path meets (inside a directory of an archive) is no model of the plan.
        planned_ = options_.plan->find(path);
        if (planned_ == nullptr) {
            refuse(path, "the plan has no line for it (a plan line names one model file)");
            return;
        }
        if (!matchesPlan(path, skinCount)) {
            return;
        }
    }
    const std::uint32_t setSkin = highestSetSkin(options_.rules);
    if (setSkin > skinCount) {
        refuse(path, "--set names skin " + numberText(setSkin) + ", but the model has " + numberText(skinCount)
                         + (skinCount == 1 ? " skin" : " skins"));
        return;
    }
    // First every new name is worked out and checked, so that a model is written whole or not
    // at all, and a dry run shows only the changes of a model that would be written.
    std::uint64_t changedNames = 0;
    std::vector<std::uint64_t> byRule(options_.rules.size());
    for (std::uint32_t i = 0; i < skinCount; ++i) {
        const std::string_view old = storedName(i);
        std::fill(nameByRule_.begin(), nameByRule_.end(), std::uint64_t{0});
        const std::string renamed = newName(i, old, &nameByRule_);
        if (renamed == old) {
            continue; // its 64 bytes stay exactly as stored
        }
        if (renamed.size() > kLongestName) {
            for (std::size_t rule = 0; rule < byRule.size(); ++rule) {
                tally_.matchedByRule[rule] += nameByRule_[rule];
            }
            refuse(path, "skin " + numberText(i + 1) + ": the new name is " + numberText(renamed.size())
                             + " bytes, longer than 63: "
                             + std::string(code_pages::storedNameAsUtf8(renamed, shownName_)));
            return;
        }
        ++changedNames;
        for (std::size_t rule = 0; rule < byRule.size(); ++rule) {
            byRule[rule] += nameByRule_[rule];
            tally_.matchedByRule[rule] += nameByRule_[rule];
        }
    }
    if (changedNames == 0) {
        return; // never written: the file and its time stay as they are
    }
    if (options_.dryRun) {
        for (std::uint32_t i = 0; i < skinCount; ++i) {
            const std::string_view old = storedName(i);
            const std::string renamed = newName(i, old);
            if (renamed != old) {
                std::string shownNew;
                appendChangeLine(out_, path, i + 1, code_pages::storedNameAsUtf8(old, shownName_),
                                 code_pages::storedNameAsUtf8(renamed, shownNew));
                sendSome();
            }
        }
        countRewritten(changedNames, byRule);
        return;
    }
    writeBack(skins, path, Rewritten{changedNames, std::move(byRule)});
}

void BatchJob::countRewritten(std::uint64_t changedNames, const std::vector<std::uint64_t>& byRule)
{
    ++tally_.changedModels;
    tally_.names += changedNames;
    for (std::size_t rule = 0; rule < byRule.size(); ++rule) {
        tally_.byRule[rule] += byRule[rule];
    }
}

void BatchJob::renameInPlace(std::uint32_t skinCount)
{
    for (std::uint32_t i = 0; i < skinCount; ++i) {
        const std::string_view old = storedName(i);
        const std::string renamed = newName(i, old);
        if (renamed != old) {
            unsigned char* entry = table_.data() + std::size_t{i} * kSkinNameSize;
            std::fill(entry, entry + kSkinNameSize, static_cast<unsigned char>(0));
            std::copy(renamed.begin(), renamed.end(), entry);
        }
    }
}

void BatchJob::writeBack(ModelSkins& skins, const std::string& path, Rewritten rewritten)
{
    UndoJournal* const journal = services_.journal();
    if (journal == nullptr) {
        renameInPlace(skins.skinCount());
        finishWriteBack(skins, path, table_, rewritten);
        return;
    }
    const auto notWritten = [&](const std::string& reason) {
        skins.close();
        ++tally_.failed;
        say(errorLine(path, reason));
    };
    if (!journalFailure_.empty()) {
        notWritten("not written: the undo journal could not be written");
        return;
    }
    // Locked before its record is made, so that the record's old table is the one the lock
    // finds (read under the lock, or read again under it at the write-back and checked).
    if (const md2::WriteBack locked = lockInBatch(skins); locked != md2::WriteBack::done) {
        ++tally_.failed;
        say(md2::writeBackMessage(locked, escapeName(path), skins.failureReason()) + std::string(kLineEnd));
        return;
    }
    if (!journalFailure_.empty()) { // the batch written while waiting for the lock could not be
        notWritten("not written: the undo journal could not be written");
        return;
    }
    JournalRecord record;
    record.path = path;
    record.device = skins.identity().device;
    record.fileNumber = skins.identity().fileNumber;
    record.size = skins.sizeAtOpen();
    record.offset = skins.header().skinOffset;
    record.oldTable.assign(table_.begin(), table_.end());
    renameInPlace(skins.skinCount());
    record.newTable.assign(table_.begin(), table_.end());
    std::string failure;
    if (!journal->append(journalLine(record), failure)) {
        // The records of the models waiting in the batch may have gone with it: none of them is
        // written either; the first of them says why.
        // A batch whose sync is under way had all its records written before: its sync decides.
        if (!syncing_.empty()) {
            finishSyncing();
        }
        const bool first = batch_.empty() && journalFailure_.empty();
        if (journalFailure_.empty()) {
            journalFailure_ = failure.empty() ? std::string("the system gave no reason") : failure;
        }
        endBatch(batch_, false, journalFailure_);
        notWritten("not written: the undo journal could not be written" + (first ? ": " + failure : std::string()));
        return;
    }
    // Write-ahead: the record is on the storage before the first byte of the model is written,
    // by the one sync that covers the whole batch.
    if (!batch_.empty() && batchBytes_ + table_.size() > kBytesPerWriteBatch) {
        nextBatch();
    }
    Waiting waiting;
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        if (slots_[i].get() == &skins) {
            waiting.slot = i;
        }
    }
    waiting.path = path;
    waiting.table = table_;
    waiting.rewritten = std::move(rewritten);
    batchBytes_ += waiting.table.size();
    const std::size_t slot = waiting.slot;
    batch_.push_back(std::move(waiting));
    slotHeld_[slot] = true;
    heldFiles_.emplace(skins.identity().device, skins.identity().fileNumber);
    if (const std::optional<archive::ArchivePath> inArchive = archive::splitArchivePath(path)) {
        heldArchives_.insert(inArchive->archive);
    }
    if (batch_.size() >= modelsPerBatch()) {
        nextBatch();
    }
}

std::size_t BatchJob::modelsPerBatch()
{
    // Two batches at once when the files allow: one syncing, one being read.
    const std::size_t files = services_.writeBackFiles();
    return std::max<std::size_t>(1, std::min(kModelsPerWriteBatch, files >= 2 ? files / 2 : files));
}

void BatchJob::nextBatch()
{
    // The batch before, whose sync went on while this one was read, is written first.
    if (!syncing_.empty()) {
        finishSyncing();
    }
    if (batch_.empty()) {
        return;
    }
    if (!journalFailure_.empty() || services_.writeBackFiles() < 2 * modelsPerBatch()) {
        flushWrites(); // no room for another batch beside it: written at once
        return;
    }
    services_.journal()->startSync();
    syncStarted_ = true;
    syncing_ = std::move(batch_);
    batch_.clear();
    batchBytes_ = 0;
}

void BatchJob::finishSyncing()
{
    // After a failed sync nothing is synced again: a later sync may succeed without the records
    // having reached the storage.
    const bool failedBefore = !journalFailure_.empty();
    std::string failure;
    const bool synced = syncStarted_ && services_.journal()->finishSync(failure) && !failedBefore;
    syncStarted_ = false;
    if (!synced && !failedBefore) {
        journalFailure_ = failure.empty() ? std::string("the system gave no reason") : failure;
    }
    endBatch(syncing_, synced, failedBefore ? std::string() : failure);
}

md2::WriteBack BatchJob::lockInBatch(ModelSkins& skins)
{
    if (skins.locked()) {
        return md2::WriteBack::done;
    }
    if (!batch_.empty() || !syncing_.empty()) {
        if (const md2::WriteBack tried = skins.lock(false); tried != md2::WriteBack::inUse) {
            return tried;
        }
        flushWrites();
    }
    return skins.lock();
}

void BatchJob::flushWrites()
{
    if (!syncing_.empty()) {
        finishSyncing();
    }
    if (batch_.empty()) {
        return;
    }
    if (journalFailure_.empty()) {
        services_.journal()->startSync();
        syncStarted_ = true;
    }
    syncing_ = std::move(batch_);
    batch_.clear();
    batchBytes_ = 0;
    finishSyncing();
}

void BatchJob::endBatch(std::vector<Waiting>& models, bool synced, const std::string& failure)
{
    std::vector<Waiting> batch = std::move(models);
    models.clear();
    if (batch_.empty() && syncing_.empty()) {
        heldArchives_.clear();
    }
    // The ending signals are held once for the whole batch (each write-back's own hold then
    // costs nothing): a signal that comes meanwhile takes effect once every model is written.
    const HeldEndingSignals held;
    for (std::size_t i = 0; i < batch.size(); ++i) {
        Waiting& waiting = batch[i];
        ModelSkins& skins = *slots_[waiting.slot];
        slotHeld_[waiting.slot] = false;
        heldFiles_.erase({skins.identity().device, skins.identity().fileNumber});
        if (synced) {
            finishWriteBack(skins, waiting.path, waiting.table, waiting.rewritten);
        } else {
            // None of the batch is written: the first model says why, the others that they follow.
            skins.close();
            ++tally_.failed;
            std::string reason = "not written: the undo journal could not be written";
            if (i == 0 && !failure.empty()) {
                reason += ": " + failure;
            }
            report_.message(errorLine(waiting.path, reason));
        }
        if (!waiting.messagesAfter.empty()) {
            report_.message(waiting.messagesAfter);
        }
    }
}

void BatchJob::finishWriteBack(ModelSkins& skins, const std::string& path, std::span<const unsigned char> table,
                               const Rewritten& rewritten)
{
    // The write-back checks first that the path still names the file as it was opened (its
    // identity, size and times): a model replaced or written to since its names were read is
    // left alone.
    const md2::WriteBack result = skins.writeBack(table);
    if (result != md2::WriteBack::done) {
        ++tally_.failed;
        say(md2::writeBackMessage(result, escapeName(path), skins.failureReason()) + std::string(kLineEnd));
        return;
    }
    services_.rewrote(path, skins.identity());
    countRewritten(rewritten.changedNames, rewritten.byRule);
}

bool BatchJob::undo(const JournalRecord& record)
{
    if (services_.interrupted()) {
        tally_.interrupted = true;
        return false;
    }
    const std::string& path = record.path;
    report_.reached(tally_.models + 1, path);
    ++tally_.models;
    ModelSkins skins(services_.modelFile());
    const Refusal refusal = skins.open(path, options_.dryRun ? Access::readOnly : Access::update);
    const auto changed = [&] {
        skins.close();
        refuse(path, "changed since the rewrite; left as it is");
        return !services_.interrupted();
    };
    if (refusal != Refusal::none || skins.identity() != ModelFile::Identity{record.device, record.fileNumber}
        || skins.sizeAtOpen() != record.size || skins.header().skinOffset != record.offset
        || std::uint64_t{skins.skinCount()} * kSkinNameSize != record.oldTable.size()) {
        return changed();
    }
    // Under the lock, the table read is the one the write-back replaces.
    if (!options_.dryRun) {
        if (const md2::WriteBack locked = skins.lock(); locked != md2::WriteBack::done) {
            ++tally_.failed;
            report_.message(md2::writeBackMessage(locked, escapeName(path), skins.failureReason())
                            + std::string(kLineEnd));
            return !services_.interrupted();
        }
    }
    table_.resize(record.oldTable.size());
    if (!skins.readAllNames(table_)) {
        return changed();
    }
    switch (undoStateOf(record, table_)) {
    case UndoState::changed:
        return changed();
    case UndoState::alreadyOld:
        skins.close(); // as it was before the rewrite already: undone before, or never written
        return !services_.interrupted();
    case UndoState::restore:
        break;
    }
    if (options_.dryRun) {
        skins.close();
        ++tally_.changedModels;
        return !services_.interrupted();
    }
    table_.assign(record.oldTable.begin(), record.oldTable.end());
    const md2::WriteBack result = skins.writeBack(table_);
    if (result != md2::WriteBack::done) {
        ++tally_.failed;
        report_.message(md2::writeBackMessage(result, escapeName(path), skins.failureReason()) + std::string(kLineEnd));
    } else {
        services_.rewrote(path, skins.identity());
        ++tally_.changedModels;
    }
    if (services_.interrupted()) {
        tally_.interrupted = true;
        return false;
    }
    return true;
}

Tally BatchJob::takeTally()
{
    Tally taken = tally_;
    tally_ = Tally{};
    return taken;
}

// Every count of the tally, so that a run spread over jobs sums up as one.
void BatchJob::addTally(const Tally& more)
{
    tally_.models += more.models;
    tally_.names += more.names;
    tally_.changedModels += more.changedModels;
    tally_.refused += more.refused;
    tally_.failed += more.failed;
    tally_.unreadable += more.unreadable;
    tally_.archivesPassedOver += more.archivesPassedOver;
    for (std::size_t i = 0; i < std::size(tally_.byStatus); ++i) {
        tally_.byStatus[i] += more.byStatus[i];
    }
    const auto addEach = [](std::vector<std::uint64_t>& into, const std::vector<std::uint64_t>& counts) {
        into.resize(std::max(into.size(), counts.size()));
        for (std::size_t i = 0; i < counts.size(); ++i) {
            into[i] += counts[i];
        }
    };
    addEach(tally_.byRule, more.byRule);
    addEach(tally_.matchedByRule, more.matchedByRule);
    tally_.interrupted = tally_.interrupted || more.interrupted;
    if (tally_.output.kind == OutputFailure::Kind::none) {
        tally_.output = more.output;
    }
}

int BatchJob::finish()
{
    // An interrupt that came while no model was at hand (the paths being read or walked) ends
    // the run too.
    flushWrites();
    tally_.interrupted = tally_.interrupted || services_.interrupted();
    if (tally_.output.kind == OutputFailure::Kind::none) {
        tally_.output = report_.resultsFailure(true);
    }
    std::string failure;
    if (tally_.changedModels > 0 && !options_.dryRun && !services_.makeDurable(failure)) {
        ++tally_.failed;
        tally_.notDurable = true;
        report_.message("ERROR: the rewritten models are written but not known to be on the storage, as the sync "
                        "failed: " + escapeName(failure) + std::string(kLineEnd));
    }
    if (tally_.output.kind == OutputFailure::Kind::readerGone) {
        return tally_.allWell(options_.command) ? 0 : 1;
    }
    if (tally_.output.kind == OutputFailure::Kind::failed) {
        report_.message(errorLine("standard output", tally_.output.reason));
    }
    std::vector<std::string> labels;
    for (std::size_t rule = 0; rule < options_.rules.size(); ++rule) {
        // The rule's text is held as names are stored; it is shown as a stored name is.
        std::string converted;
        labels.emplace_back(code_pages::storedNameAsUtf8(ruleLabel(options_.rules[rule]), converted));
        if (tally_.matchedByRule[rule] == 0) {
            report_.message(warningLine(labels.back() + " matched no name"));
        }
    }
    report_.message(summaryLine(options_.command, options_.dryRun, tally_, labels));
    return tally_.allWell(options_.command) ? 0 : 1;
}

} // namespace pathmend::batch
