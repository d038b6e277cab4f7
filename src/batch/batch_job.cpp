// The three commands over one model at a time, on the job's steps: the skin view read with every
// check, and the write-back with every safeguard.
#include "batch/batch_job.h"

#include <algorithm>
#include <cstring>

#include "batch/name_escape.h"
#include "io/skin_entry.h"
#include "md2/model_skins.h"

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

std::string numberText(std::uint64_t value)
{
    return std::to_string(value);
}

} // namespace

BatchJob::BatchJob(BatchOptions options, BatchReport& report, BatchServices& services, CheckFileSystem& files)
    : options_(std::move(options))
    , report_(report)
    , services_(services)
{
    if (options_.command == Command::check) {
        checker_ = std::make_unique<SkinChecker>(files, options_.bases);
    }
}

std::string_view BatchJob::storedName(std::uint32_t index) const
{
    const auto* entry = reinterpret_cast<const char*>(table_.data()) + std::size_t{index} * kSkinNameSize; // NOLINT
    const void* zero = std::memchr(entry, 0, kSkinNameSize);
    return {entry, zero == nullptr ? kSkinNameSize : static_cast<std::size_t>(static_cast<const char*>(zero) - entry)};
}

bool BatchJob::model(const std::string& path)
{
    // An interrupt that came while the next path was being found stops the run before this model.
    if (services_.interrupted()) {
        tally_.interrupted = true;
        return false;
    }
    report_.reached(tally_.models + 1, path);
    ++tally_.models;
    std::uint32_t skinCount = 0;
    bool noSkins = false;
    if (readTable(path, skinCount, noSkins)) {
        switch (options_.command) {
        case Command::list:
            listModel(path, skinCount);
            break;
        case Command::check:
            checkModel(path, skinCount);
            break;
        case Command::rewrite:
            rewriteModel(path, skinCount);
            break;
        }
    }
    if (!out_.empty()) {
        report_.results(out_);
        out_.clear();
    }
    if (services_.interrupted()) {
        tally_.interrupted = true;
        return false;
    }
    return true;
}

void BatchJob::problem(const std::string& path, std::string_view reason)
{
    ++tally_.unreadable;
    report_.message(errorLine(path, reason));
}

void BatchJob::refuse(const std::string& path, std::string_view reason)
{
    ++tally_.refused;
    report_.message(errorLine(path, reason));
    if (options_.json && options_.command != Command::rewrite) {
        JsonModel(path).appendErrorTo(out_, reason);
    }
}

bool BatchJob::readTable(const std::string& path, std::uint32_t& skinCount, bool& noSkins)
{
    ModelSkins skins(services_.modelFile());
    const Refusal refusal = skins.open(path, Access::readOnly);
    if (refusal == Refusal::noSkins) {
        // A model with no skins has nothing to list, check or rename: it counts, and that is all.
        noSkins = true;
        skinCount = 0;
        table_.clear();
        return true;
    }
    if (refusal != Refusal::none) {
        refuse(path, refusalReason(refusal));
        return false;
    }
    skinCount = skins.skinCount();
    table_.resize(std::size_t{skinCount} * kSkinNameSize);
    const bool read = skins.readAllNames(table_);
    skins.close();
    if (!read) {
        refuse(path, "the skin table could not be read");
        return false;
    }
    return true;
}

void BatchJob::listModel(const std::string& path, std::uint32_t skinCount)
{
    tally_.names += skinCount;
    if (options_.json) {
        JsonModel json(path);
        for (std::uint32_t i = 0; i < skinCount; ++i) {
            json.addName(storedName(i));
        }
        json.appendTo(out_, skinCount);
        return;
    }
    for (std::uint32_t i = 0; i < skinCount; ++i) {
        appendListLine(out_, path, i + 1, storedName(i));
    }
}

void BatchJob::checkModel(const std::string& path, std::uint32_t skinCount)
{
    tally_.names += skinCount;
    JsonModel json(path);
    for (std::uint32_t i = 0; i < skinCount; ++i) {
        const std::string_view name = storedName(i);
        const CheckResult result = checker_->check(name);
        ++tally_.byStatus[static_cast<int>(result.status)];
        if (options_.json) {
            json.addCheck(name, result);
        } else {
            appendCheckLine(out_, path, i + 1, name, result);
        }
    }
    if (options_.json) {
        json.appendTo(out_, skinCount);
    }
}

void BatchJob::rewriteModel(const std::string& path, std::uint32_t skinCount)
{
    const std::uint32_t setSkin = highestSetSkin(options_.rules);
    if (setSkin > skinCount) {
        refuse(path, "--set names skin " + numberText(setSkin) + ", but the model has " + numberText(skinCount)
                         + (skinCount == 1 ? " skin" : " skins"));
        return;
    }
    newTable_ = table_;
    std::uint64_t changedNames = 0;
    std::string changes;
    for (std::uint32_t i = 0; i < skinCount; ++i) {
        const std::string_view old = storedName(i);
        const std::string renamed = applyRules(options_.rules, i + 1, old);
        if (renamed == old) {
            continue; // its 64 bytes stay exactly as stored
        }
        if (renamed.size() > kLongestName) {
            refuse(path, "skin " + numberText(i + 1) + ": the new name is " + numberText(renamed.size())
                             + " bytes, longer than 63: " + renamed);
            return;
        }
        unsigned char* entry = newTable_.data() + std::size_t{i} * kSkinNameSize;
        std::memset(entry, 0, kSkinNameSize);
        std::copy(renamed.begin(), renamed.end(), entry);
        ++changedNames;
        if (options_.dryRun) {
            appendChangeLine(changes, path, i + 1, old, renamed);
        }
    }
    if (changedNames == 0) {
        return; // never opened for writing: the file and its time stay as they are
    }
    if (options_.dryRun) {
        out_ += changes;
        ++tally_.changedModels;
        tally_.names += changedNames;
        return;
    }
    writeBack(path, changedNames);
}

void BatchJob::writeBack(const std::string& path, std::uint64_t changedNames)
{
    ModelSkins skins(services_.modelFile());
    const std::string shown = escapeName(path);
    const auto changed = [&] {
        ++tally_.failed;
        report_.message(md2::writeBackMessage(md2::WriteBack::fileChanged, shown, {}) + std::string(kLineEnd));
    };
    // Opened again, now for the write-back: the table must still be the one the new names were
    // made from, or the model changed since it was read and is left alone.
    if (skins.open(path, Access::update) != Refusal::none || skins.skinCount() * std::size_t{kSkinNameSize} != table_.size()) {
        skins.close();
        changed();
        return;
    }
    again_.resize(table_.size());
    if (!skins.readAllNames(again_) || again_ != table_) {
        skins.close();
        changed();
        return;
    }
    const md2::WriteBack result = skins.writeBack(newTable_);
    if (result != md2::WriteBack::done) {
        ++tally_.failed;
        report_.message(md2::writeBackMessage(result, shown, skins.failureReason()) + std::string(kLineEnd));
        return;
    }
    services_.rewrote(path);
    ++tally_.changedModels;
    tally_.names += changedNames;
}

int BatchJob::finish()
{
    std::string failure;
    if (tally_.changedModels > 0 && !options_.dryRun && !services_.makeDurable(failure)) {
        ++tally_.failed;
        report_.message("ERROR: the rewritten models could not be synced to storage: " + escapeName(failure)
                        + std::string(kLineEnd));
    }
    report_.message(summaryLine(options_.command, options_.dryRun, tally_));
    return tally_.allWell(options_.command) ? 0 : 1;
}

} // namespace pathmend::batch
