// An undo journal for unit tests, kept as a file on a MemoryDisk beside the models: each append is
// one write at its end and each sync one call, so that a cut run leaves the journal as a kill or
// a power cut would; failures on demand.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "batch/journal.h"
#include "memory_model_file.h"

namespace pathmend::testing {

class MemoryJournal final : public batch::UndoJournal {
public:
    explicit MemoryJournal(MemoryDisk& disk, std::string path = "undo.jsonl") : disk_(disk), path_(std::move(path)) {}

    std::string appendFailure; // when set, every append fails with it
    std::string syncFailure;   // when set, every sync fails with it
    int appends = 0;
    int syncs = 0;
    // The journal's bytes on the storage: up to the last sync that took effect. What a kill
    // leaves is text().
    std::size_t synced = 0;

    const std::string& text() const
    {
        static const std::string kNone;
        const auto found = disk_.files.find(path_);
        return found == disk_.files.end() ? kNone : found->second;
    }

    bool append(std::string_view lines, std::string& failure) override
    {
        ++appends;
        if (!appendFailure.empty()) {
            failure = appendFailure;
            return false;
        }
        std::string& file = disk_.files[path_];
        const std::size_t landed = disk_.admit(path_, true, file.size(), lines.size());
        file.append(lines.substr(0, landed));
        made_ = path_;
        return true;
    }

    bool sync(std::string& failure) override
    {
        ++syncs;
        if (!syncFailure.empty()) {
            failure = syncFailure;
            return false;
        }
        if (disk_.admit(path_, false, 0, 0) > 0) {
            synced = text().size();
        }
        return true;
    }

    const std::string& path() const override { return made_; }

private:
    MemoryDisk& disk_;
    std::string path_;
    std::string made_;
};

} // namespace pathmend::testing
