// The undo journal on disk, through the platform's file handles: made new (never over another
// file), written at its end, synced with its directory the first time.
#include "batch/journal_file.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace pathmend::batch {

DiskUndoJournal::DiskUndoJournal(std::string path, bool numbered)
    : wanted_(std::move(path))
    , numbered_(numbered)
{
}

DiskUndoJournal::~DiskUndoJournal()
{
    if (worker_.joinable()) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        worker_.join();
    }
    if (handle_ != platform_file::kNoHandle) {
        std::string ignored;
        static_cast<void>(platform_file::close(handle_, ignored));
    }
}

bool DiskUndoJournal::make(std::string& failure)
{
    const std::filesystem::path wanted(wanted_);
    std::error_code error;
    if (wanted.has_parent_path()) {
        // The directories missing on the way (the state directory on a first run): the entry of
        // each made is synced with the journal's own, or a crash could lose the whole chain.
        std::vector<std::filesystem::path> missing;
        for (std::filesystem::path step = wanted.parent_path(); !step.empty() && !std::filesystem::exists(step, error);
             step = step.parent_path()) {
            missing.push_back(step);
        }
        std::filesystem::create_directories(wanted.parent_path(), error);
        for (const std::filesystem::path& made : missing) {
            if (std::filesystem::is_directory(made, error)) {
                madeDirectories_.push_back(made.string());
            }
        }
    }
    for (int number = 1; number < 1000; ++number) {
        std::string candidate = wanted_;
        if (number > 1) {
            const std::filesystem::path numberedPath = wanted.parent_path()
                / (wanted.stem().string() + "-" + std::to_string(number) + wanted.extension().string());
            candidate = numberedPath.string();
        }
        handle_ = platform_file::open(candidate, platform_file::OpenWay::writeNew, failure);
        if (handle_ != platform_file::kNoHandle) {
            made_ = candidate;
            return true;
        }
        if (!numbered_ || !std::filesystem::exists(candidate, error)) {
            failure.insert(0, ": ");
            failure.insert(0, candidate);
            return false;
        }
    }
    return false;
}

bool DiskUndoJournal::append(std::string_view lines, std::string& failure)
{
    // Made at the first record, so that a journal that cannot be made stops the run before any
    // model is held for it.
    if (handle_ == platform_file::kNoHandle && !make(failure)) {
        return false;
    }
    held_.append(lines);
    return held_.size() < kHeldBytes || writeHeld(failure);
}

bool DiskUndoJournal::writeHeld(std::string& failure)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(held_.data()); // NOLINT
    const std::size_t written
        = platform_file::writeAt(handle_, bytes, held_.size(), static_cast<std::int64_t>(end_), failure);
    end_ += written;
    const bool whole = written == held_.size();
    held_.clear();
    return whole;
}

bool DiskUndoJournal::sync(std::string& failure)
{
    if (handle_ == platform_file::kNoHandle) {
        return true;
    }
    if (!held_.empty() && !writeHeld(failure)) {
        return false;
    }
    return syncWritten(failure);
}

void DiskUndoJournal::startSync()
{
    std::string failure;
    const bool written = handle_ == platform_file::kNoHandle || held_.empty() || writeHeld(failure);
    const std::lock_guard<std::mutex> lock(mutex_);
    syncStarted_ = true;
    syncRunning_ = true;
    if (!written || handle_ == platform_file::kNoHandle) {
        syncResult_ = written; // nothing to sync, or a write that failed: finished at once
        syncFailure_ = failure;
        syncRunning_ = false;
        return;
    }
    syncAsked_ = true;
    if (!worker_.joinable()) {
        worker_ = std::thread([this] {
            std::unique_lock<std::mutex> held(mutex_);
            for (;;) {
                changed_.wait(held, [this] { return syncAsked_ || stopping_; });
                if (stopping_) {
                    return;
                }
                syncAsked_ = false;
                held.unlock();
                std::string reason;
                const bool synced = syncWritten(reason);
                held.lock();
                syncResult_ = synced;
                syncFailure_ = reason;
                syncRunning_ = false;
                changed_.notify_all();
            }
        });
    }
    changed_.notify_all();
}

bool DiskUndoJournal::finishSync(std::string& failure)
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (!syncStarted_) {
        // No sync was started: the whole of one now.
        lock.unlock();
        return sync(failure);
    }
    changed_.wait(lock, [this] { return !syncRunning_; });
    syncStarted_ = false;
    failure = syncFailure_;
    const bool synced = syncResult_;
    syncResult_ = true;
    syncFailure_.clear();
    return synced;
}

bool DiskUndoJournal::syncWritten(std::string& failure)
{
    if (!platform_file::sync(handle_, failure)) {
        return false;
    }
    // The first time, the journal's own entry in its directory too, and those of the directories
    // made for it: without them, a crash could leave a journal that no directory lists.
    if (!directorySynced_) {
        const auto syncParent = [&failure](const std::string& entry) {
            const std::filesystem::path parent = std::filesystem::path(entry).parent_path();
            return platform_file::syncDirectory(parent.empty() ? std::string(".") : parent.string(), failure);
        };
        if (!syncParent(made_)) {
            return false;
        }
        for (const std::string& made : madeDirectories_) {
            if (!syncParent(made)) {
                return false;
            }
        }
        directorySynced_ = true;
    }
    return true;
}

std::string defaultJournalPath(std::time_t now)
{
    std::filesystem::path directory;
#ifdef _WIN32
    if (const char* local = std::getenv("LOCALAPPDATA"); local != nullptr && *local != '\0') {
        directory = std::filesystem::path(local) / "pathmend";
    }
#else
    // A relative XDG_STATE_HOME is passed over and HOME is used instead; otherwise the journal's
    // place would depend on the directory the run was started in.
    if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && *state == '/') {
        directory = std::filesystem::path(state) / "pathmend";
    } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        directory = std::filesystem::path(home) / ".local" / "state" / "pathmend";
    }
#endif
    if (directory.empty()) {
        return {};
    }
    // One thread: gmtime's shared result is read before anything else could ask for it.
    const std::tm* utc = std::gmtime(&now);
    std::string name = "rewrite.jsonl";
    char stamped[64];
    // strftime returns 0 when the text does not fit, and the buffer can't be used then; the
    // unstamped name stays in that case and when gmtime fails.
    if (utc != nullptr && std::strftime(stamped, sizeof stamped, "rewrite-%Y%m%d-%H%M%S.jsonl", utc) != 0) {
        name = stamped;
    }
    return (directory / name).string();
}

std::string undoCommand(const std::string& journalPath)
{
    std::string command = "pathmend-batch undo ";
    // Lists the characters that may stay unquoted, so whatever is not listed, such as a space, a $
    // or a non-ASCII byte, puts the whole path in quotes.
    const bool plain = journalPath.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-:\\")
        == std::string::npos;
    if (plain) {
        return command + journalPath;
    }
    command += '\'';
    for (const char c : journalPath) {
        if (c == '\'') {
            // Nothing can be escaped inside single quotes, so the quoting is closed, an escaped
            // quote added and the quoting opened again: it's becomes 'it'\''s'.
            command += "'\\''";
        } else {
            command += c;
        }
    }
    return command + '\'';
}

} // namespace pathmend::batch
