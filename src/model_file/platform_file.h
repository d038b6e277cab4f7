// Raw file handles of the platform, below the model file's own buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "file_names/file_system.h"

namespace pathmend::platform_file {

// An open file of the platform. Its number means something only to the platform's own file.
struct Handle {
    std::int64_t number = -1;
    bool operator==(const Handle&) const = default;
};
inline constexpr Handle kNoHandle{};

enum class OpenWay {
    readWriteExisting, // the file must exist; neither created nor truncated
    readOnlyExisting,
    writeNew, // a new file, for writing; refused when anything is there
};

struct FileState;

// Opens a regular file; anything else (a directory, a device, a pipe) is refused. On failure
// returns kNoHandle and sets `failure` to the system's reason. When `state` is given, it gets the
// opened file's state where the open finds it out anyway (on POSIX, from the status call that
// tells a regular file); otherwise it is left all zero.
Handle open(const std::string& path, OpenWay way, std::string& failure, FileState* state = nullptr);
// Opens a path that a directory listing has just given as a regular file, not a link, with no
// status call: a link put in its place since is not followed (the open fails), and what else
// could be put there (a FIFO, a directory) fails its first read with the system's reason.
// stateOf(handle) tells the state when it is needed. Where the walk holds the file's directory
// open (`place`), the file is opened relative to it, by its name alone.
Handle openListed(const std::string& path, const file_system::EntryPlace& place, OpenWay way, std::string& failure);

// Reads at the absolute position `offset`, without moving anything a later call depends on:
// bytes transferred, 0 at the end of the file, or -1 on an error.
std::int64_t readAt(Handle handle, unsigned char* buffer, std::size_t size, std::int64_t offset, std::string& failure);
// Writes at the absolute position `offset`: all `size` bytes, or fewer when writing failed part
// way (reason in `failure`). The bytes counted reached the file even when the write failed after
// them.
std::size_t writeAt(Handle handle, const unsigned char* buffer, std::size_t size, std::int64_t offset,
                    std::string& failure);
// True when a write the system reports as failed may still have put some of its bytes into the
// file, so that a failure says nothing of whether the file changed.
bool failedWriteMayHaveReachedFile();
// An exclusive advisory lock on the whole file, tried once without waiting. It belongs to the
// handle (not to the process): another handle on the same file, in this process or another,
// cannot take it meanwhile. It lasts until the handle is closed.
enum class LockTry {
    locked,
    heldElsewhere, // another handle holds a lock on the file
    failed,        // the system cannot lock it (reason in `failure`)
};
LockTry tryLockWhole(Handle handle, std::string& failure);
// Before a block is written over bytes [offset, offset + size) of the file: false, with the reason,
// when the write could not go through whole: the range ends past the process's file-size limit,
// or its blocks cannot all be given storage (holes in the file where the device has no room
// left). Gives storage to the holes in the range, without changing a byte or the file's size.
// True where the system cannot tell.
bool reserveRange(Handle handle, std::uint64_t offset, std::uint64_t size, std::string& failure);
// Waits until the entries of the directory `path` (a file just made in it) are on the storage.
bool syncDirectory(const std::string& path, std::string& failure);
// Waits until what was written through the handle is on the storage device.
bool sync(Handle handle, std::string& failure);
bool close(Handle handle, std::string& failure);

// For a run that rewrites many files and makes them durable together at its end, where no call
// syncs a whole file system at once (startedSyncsMakeDurable()): starts the file's flush to the
// storage in the background (each on one of a few threads, overlapping the others and the run),
// for waitForStartedSyncs() to wait for. Nothing elsewhere, where syncFileSystem() does the job.
void startBackgroundSync(Handle handle);
bool startedSyncsMakeDurable();
// Waits until every sync that startBackgroundSync() started is done; false, with the first
// failure's reason, when one failed. True at once where none is ever started.
bool waitForStartedSyncs(std::string& failure);
// True when syncFileSystem can make a whole file system durable in one call.
bool canSyncFileSystem();
// How many files the process may have open at once; SIZE_MAX where the system sets no such limit.
std::size_t openFileLimit();
// Waits until everything written to the file system that holds `path` is on its storage.
bool syncFileSystem(const std::string& path, std::string& failure);

// What tells one file from another and a file from its earlier self: the device and the file's
// number on it, its size, its modification time, and the time its data or status last changed,
// which, unlike the modification time, no program can set back. A platform fills in whatever
// identifies the file for it (on Windows: the volume serial number, the file index, the size, the
// last write time and the change time where the file system keeps one).
struct FileState {
    std::uint64_t device = 0;
    std::uint64_t fileNumber = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    std::int64_t changedSeconds = 0;
    std::int64_t changedNanoseconds = 0;
    bool operator==(const FileState&) const = default;
};

// The state of an open file, and of the file a path names now (following links). False, with
// the system's reason in `failure`, when it cannot be found out (for a path: nothing is there).
bool stateOf(Handle handle, FileState& state, std::string& failure);
bool stateOf(const std::string& path, FileState& state, std::string& failure);
// The state of the file standard input reads from. False when standard input is no file on a
// disk (a terminal, a pipe, a device) or its state cannot be found out. Where only what
// identifies the file can be found out, the rest is 0, and so is a device the system cannot name.
bool standardInputState(FileState& state);

} // namespace pathmend::platform_file
