// The undo journal on disk: a new file, made when the first record comes, its records appended
// and synced before the models they record are written. Records wait in memory for the sync (up
// to kHeldBytes), so that a batch of them costs one write.
#pragma once

#include <cstdint>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "batch/journal.h"
#include "model_file/platform_file.h"

namespace pathmend::batch {

class DiskUndoJournal final : public UndoJournal {
public:
    // `path`: the file to make. With `numbered`, a file that is already there makes the journal
    // try PATH-2, PATH-3 and so on before the extension (two runs in the same second).
    DiskUndoJournal(std::string path, bool numbered);
    ~DiskUndoJournal() override;
    DiskUndoJournal(const DiskUndoJournal&) = delete;
    DiskUndoJournal& operator=(const DiskUndoJournal&) = delete;
    DiskUndoJournal(DiskUndoJournal&&) = delete;
    DiskUndoJournal& operator=(DiskUndoJournal&&) = delete;

    static constexpr std::size_t kHeldBytes = std::size_t{1} << 20U;

    bool append(std::string_view lines, std::string& failure) override;
    bool sync(std::string& failure) override;
    // The sync on a thread of the journal's own.
    void startSync() override;
    bool finishSync(std::string& failure) override;
    const std::string& path() const override { return made_; }

private:
    bool make(std::string& failure);
    bool writeHeld(std::string& failure);
    // The sync of what was written: the file's, and the first time its directory's.
    bool syncWritten(std::string& failure);

    std::string wanted_;
    bool numbered_;
    std::string made_;
    platform_file::Handle handle_ = platform_file::kNoHandle;
    std::uint64_t end_ = 0;
    std::vector<std::string> madeDirectories_; // made for the journal, innermost first
    std::string held_; // appended, not yet written

    // The one thread that syncs in the background, started at the first startSync().
    std::thread worker_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool syncStarted_ = false; // by startSync(), not yet finished by finishSync()
    bool syncAsked_ = false;   // a sync waits for the worker
    bool syncRunning_ = false; // asked or under way, not yet finished
    bool stopping_ = false;
    bool syncResult_ = true;
    std::string syncFailure_;
    bool directorySynced_ = false;
};

// The journal's place when none is given: the user's state directory
// ($XDG_STATE_HOME/pathmend, else ~/.local/state/pathmend; %LOCALAPPDATA%\pathmend on Windows),
// a file named by the time of the run (UTC): rewrite-20261215-230001.jsonl. Empty when no such
// directory can be named (no HOME).
std::string defaultJournalPath(std::time_t now);

// The command that undoes a journal, its path quoted for a shell where it needs it.
std::string undoCommand(const std::string& journalPath);

} // namespace pathmend::batch
