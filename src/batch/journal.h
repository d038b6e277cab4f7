// The undo journal of a rewrite: for each model it rewrites, one line of JSON (JSON Lines) that
// records what is needed to put the old table back: the model's path, what identifies its file,
// its size, the table's offset, and the table's old and new bytes in hex. The lines are built and
// read here; where they are kept is the journal's own (UndoJournal).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pathmend::batch {

struct JournalRecord {
    std::string path; // as the run opened it, byte for byte
    std::uint64_t device = 0;
    std::uint64_t fileNumber = 0;
    std::uint64_t size = 0;
    std::uint64_t offset = 0; // of the skin table
    std::string oldTable;     // the bytes before the rewrite
    std::string newTable;     // the bytes it wrote; as long as oldTable
};

// {"path":..,"device":N,"inode":N,"size":N,"offset":N,"old":"<hex>","new":"<hex>"} and a line
// feed. A path that is well-formed UTF-8 is a JSON string, any other {"bytes":"<hex>"}.
std::string journalLine(const JournalRecord& record);

// One line without its line feed; nothing, with the problem, when it is no record.
std::optional<JournalRecord> parseJournalLine(std::string_view line, std::string& problem);

struct JournalReading {
    std::vector<JournalRecord> records;
    std::string problem;      // empty when every line is a record
    std::size_t problemLine = 0; // counted from 1
};

// A whole journal. A last line without its line feed is a record whose writing was cut short, by
// a crash before its sync: its model was never written, so the line is left out. Empty lines are
// skipped.
JournalReading parseJournal(std::string_view text);

enum class UndoState {
    restore,    // every byte is the old or the new one, and not all are the old
    alreadyOld, // the table is the old one: nothing to do
    changed,    // some byte is neither: changed since the rewrite
};
UndoState undoStateOf(const JournalRecord& record, std::span<const unsigned char> table);

// Where the records go. A write-back follows only once its record is in the journal and synced.
class UndoJournal {
public:
    virtual ~UndoJournal() = default;
    // Adds the lines at the end; false, with the reason, when they could not be written. They may
    // wait in memory until the next sync writes them.
    virtual bool append(std::string_view lines, std::string& failure) = 0;
    // Writes what waits, and waits until everything appended is on the storage.
    virtual bool sync(std::string& failure) = 0;
    // The sync in two halves, so that the run can go on meanwhile: startSync() writes what was
    // appended so far and starts its sync (in the background where the journal can); finishSync()
    // waits until it is on the storage, or tells why not. What is appended in between waits for
    // the next sync. By default the whole sync is done at finishSync().
    virtual void startSync() {}
    virtual bool finishSync(std::string& failure) { return sync(failure); }
    // The journal's path, once a record was appended; empty before.
    virtual const std::string& path() const = 0;
};

} // namespace pathmend::batch
