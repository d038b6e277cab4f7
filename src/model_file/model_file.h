// The model file as the renaming job sees it: opened by name for reading only or for update, read
// and written at 64-bit byte offsets; it also tells its size at the open, whether it changed
// since, and whether writes reached it. The disk implementation is in disk_model_file.h; tests
// use an in-memory one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "file_names/file_system.h"
#include "model_file/file_result.h"

namespace pathmend {

// How a model file is opened.
enum class FileAccess {
    readOnly, // never opened for writing: for listing and checking a model
    update,   // for reading and writing in place; a file that refuses writing is opened for
              // reading, and its writes then fail with the system's reason
};

class ModelFile {
public:
    // How long lockForWriting() waits for another run's lock: longer than any one write-back
    // takes, short enough that a run held up by a stuck one goes on with its other models.
    static constexpr int kLockWaitMilliseconds = 3000;

    ModelFile() = default;
    virtual ~ModelFile() = default;
    ModelFile(const ModelFile&) = delete;
    ModelFile& operator=(const ModelFile&) = delete;
    ModelFile(ModelFile&&) = delete;
    ModelFile& operator=(ModelFile&&) = delete;

    // badCall when already open; notFound when no way of opening the path succeeded.
    [[nodiscard]] virtual FileResult open(std::string_view path, FileAccess access) = 0;
    // Fills `destination` with the file's bytes from byte `offset` on. Bytes the file does not
    // have (past its end, after a failed read, or with no file open) are zero. Returns how many
    // came from the file.
    virtual std::size_t readAt(std::uint64_t offset, std::span<unsigned char> destination) = 0;
    // Writes the bytes exactly as they stand from byte `offset` on. badCall when not open. A
    // large block reaches the file in pieces, so a failure may come after some of them were
    // written (hasWrittenBytes() tells).
    [[nodiscard]] virtual FileResult writeAt(std::uint64_t offset, std::span<const unsigned char> bytes) = 0;
    // Takes the file's exclusive lock for a write-back, with `wait` waiting a few seconds
    // (kLockWaitMilliseconds) for a run that holds it, without it trying once; the lock lasts
    // until the close. From then on every read comes from the file as it is under the lock.
    // inUse when another run kept it all that time; ioError when the system cannot lock the file
    // (reason in failureReason()); badCall when not open. A file that refused writing at the
    // open is not locked (ok): its writes fail with that reason.
    [[nodiscard]] virtual FileResult lockForWriting(bool wait) = 0;
    // Before the first byte of a block is written over bytes [offset, offset + size): ioError,
    // with the reason, when the system can tell that the write could not go through whole (a
    // file-size limit, no room for the range's holes); their room is then taken. Changes no byte.
    [[nodiscard]] virtual FileResult reserve(std::uint64_t offset, std::uint64_t size) = 0;
    // ioError when any written byte could not reach the file or its storage.
    [[nodiscard]] virtual FileResult close() = 0;

    // Why the last failed write, flush, sync or close failed, in the system's words.
    virtual const std::string& failureReason() const = 0;
    // Why the last open failed (notFound), or why a read since the last open failed, in the
    // system's words; empty when the open and every read since succeeded (the end of the file
    // is no failure). Bytes a failed read left as zeros are not the file's.
    virtual const std::string& readFailure() const = 0;

    // What tells the opened file from any other: the device and the file's number on it (on
    // Windows the volume serial number and the file index); zeros when they could not be read.
    struct Identity {
        std::uint64_t device = 0;
        std::uint64_t fileNumber = 0;
        bool operator==(const Identity&) const = default;
    };
    virtual Identity identityAtOpen() const = 0;
    // What a walk's directory listing has just said of a path: a regular file (no link) of the
    // identity `identity` (all zero: nothing was said), found at `place` (file_system::EntryPlace),
    // where it can be opened relative to its directory.
    struct Listed {
        Identity identity;
        file_system::EntryPlace place;
    };
    // As open(), for a path that a listing has just given as a regular file: the file's state
    // is asked for only when something needs it (its size past what was read, the lock, the
    // change check), and until then identityAtOpen() is the listing's. By default just open().
    [[nodiscard]] virtual FileResult openListed(std::string_view path, FileAccess access, const Listed& /*listed*/)
    {
        return open(path, access);
    }
    // The size the file had when it was last opened; 0 when no open succeeded.
    virtual std::uint64_t sizeAtOpen() const = 0;
    // Whether the open file is at least `end` bytes long, as far as the reads since the open
    // tell without asking for its size: yes when they brought bytes up to `end`, no when one ended
    // at the file's end before it.
    enum class Reach { yes, no, unknown };
    virtual Reach reaches(std::uint64_t /*end*/) const { return Reach::unknown; }
    // Why the opened file's size and identity could not be read at the open, in the system's
    // words; empty when they were (or no open succeeded). Without them the size reads as 0.
    virtual const std::string& stateFailure() const = 0;
    // While open: true when the path that was opened still names the very file that was opened,
    // with the size, modification time and change time it had at the open.
    [[nodiscard]] virtual bool unchangedSinceOpen() const = 0;
    // True once, since the last open, written bytes have reached the file (the system took them,
    // whether or not they are on the storage yet). A write-back failing after that may have left
    // some of its bytes in the file; one failing before it left the file as it was.
    virtual bool hasWrittenBytes() const = 0;
    // While open: true when standard input reads from the very file that was opened (the same
    // file on the same device, under whatever name).
    [[nodiscard]] virtual bool isStandardInput() const = 0;
};

} // namespace pathmend
