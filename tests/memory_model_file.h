// An in-memory model file for unit tests: the file's bytes in a string, every write recorded,
// and failures on demand (an open that finds nothing, a write that runs out of room part way, the
// close, a file changed behind the caller's back). Several of them can share a MemoryDisk, which
// holds the files by path, and cuts the run short at any write-path call, as a kill or a power
// cut does.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model_file/model_file.h"

namespace pathmend::testing {

// The files of one disk, by path, as every model file opened on it (and a journal kept on it)
// leaves them; and the run's end at any write-path call. Each write, sync and close (of a model
// file, of the journal, of the whole disk) is one call, counted from 1. With `cutAfter` = k, the
// run dies after call k: no later call has any effect (the run does not know it, and goes on
// calling). With `tearAt` as well, call k, when it is a write, lands only its bytes before that
// offset of the file, as a power cut leaves the storage's 512-byte blocks that were written
// whole and no others.
class MemoryDisk {
public:
    std::map<std::string, std::string> files;
    std::optional<int> cutAfter;
    std::optional<std::uint64_t> tearAt;

    struct Call {
        std::string path; // empty for the disk as a whole
        bool write = false;
        std::uint64_t offset = 0; // of a write, and its size
        std::uint64_t size = 0;
    };
    std::vector<Call> calls; // every write-path call, in order, whether it had an effect or not

    // How many of a write's `size` bytes at `offset` of `path` land, or (size 0) whether a sync
    // or close has its effect (1) or not (0); the call is counted.
    std::size_t admit(const std::string& path, bool write, std::uint64_t offset, std::size_t size)
    {
        calls.push_back({path, write, offset, size});
        const auto number = static_cast<int>(calls.size());
        const std::size_t whole = write ? size : 1;
        if (!cutAfter || number < *cutAfter) {
            return whole;
        }
        if (number > *cutAfter || !write || !tearAt) {
            return number == *cutAfter ? whole : 0;
        }
        return *tearAt <= offset ? 0 : static_cast<std::size_t>(std::min<std::uint64_t>(size, *tearAt - offset));
    }
    bool isCut() const { return cutAfter && static_cast<int>(calls.size()) >= *cutAfter; }

    // The file number a path has on this disk: one per path, from 1 in the order first asked.
    std::uint64_t fileNumber(const std::string& path)
    {
        const auto found = numbers_.find(path);
        if (found != numbers_.end()) {
            return found->second;
        }
        const std::uint64_t number = numbers_.size() + 1;
        numbers_.emplace(path, number);
        return number;
    }

private:
    std::map<std::string, std::uint64_t> numbers_;
};

class MemoryModelFile final : public ModelFile {
public:
    explicit MemoryModelFile(std::string contents) : bytes(std::move(contents)) {}
    // A file on `disk`: each open finds its path's bytes there (and fails for a path not there),
    // with an identity of its own, and each write and close goes through the disk.
    explicit MemoryModelFile(MemoryDisk& onDisk) : disk(&onDisk) {}

    struct Write {
        std::uint64_t offset;
        std::string bytes;
    };

    // The file's contents, as the caller leaves them.
    std::string bytes;
    // Set before the file is used.
    bool openFails = false;
    // When set, each open finds the bytes of its path here (and fails for a path not there).
    const std::map<std::string, std::string>* filesByPath = nullptr;
    MemoryDisk* disk = nullptr;
    std::string openFailure = "No such file or directory"; // the reason a failed open gives
    // Reads from this offset on fail with `readError` (the bytes read as zeros), as on a bad sector.
    std::optional<std::uint64_t> readErrorFrom;
    std::string readError = "Input/output error";
    bool opensReadOnly = false; // an open for update gets reading only, as a write-protected file does
    // Writes store this many bytes in all; the write that reaches past them stores what fits and
    // fails, as on a full device.
    std::size_t roomForBytes = SIZE_MAX;
    bool closeFails = false;  // the close (with its flush and sync) fails
    bool changedSinceOpen = false;
    bool readFromStandardInput = false; // standard input is this very file
    std::string failingState;           // why the file's state could not be read at the open
    // The size the open reports, when it is not the length of `bytes` (a sparse file far larger
    // than the test could hold).
    std::optional<std::uint64_t> sizeOnDisk;
    std::string failure = "No space left on device"; // the reason a failed write or close gives
    std::string reserveFailure; // why the table's range cannot be written whole, when it cannot
    Identity identity{1, 2};
    bool lockedElsewhere = false; // another run holds the file's lock all the time
    int lockTriesHeldElsewhere = 0; // another run holds it for this many tries, then lets go
    std::string lockFailure;      // why the system cannot lock the file, when it cannot
    bool locked = false;          // the lock is held (from lockForWriting() to the close)
    // Called when the lock is taken, to change the file behind the caller's back in between.
    std::function<void()> onLock;
    // Called at each write and at the close, to look at the process while they happen.
    std::function<void()> duringWriteOrClose;

    // What the caller did.
    std::string openedPath;
    std::optional<FileAccess> openedFor;
    std::vector<Write> writes; // the writes that reached the file, in order
    int writeCalls = 0;
    int writesWithoutLock = 0;
    mutable int changeChecks = 0;
    int closeCalls = 0;
    bool isOpen = false;

    [[nodiscard]] FileResult open(std::string_view path, FileAccess access) override
    {
        openedPath = path;
        if (isOpen) {
            return FileResult::badCall;
        }
        if (filesByPath != nullptr) {
            const auto found = filesByPath->find(std::string(path));
            openFails = found == filesByPath->end();
            bytes = openFails ? std::string() : found->second;
        }
        if (disk != nullptr) {
            const auto found = disk->files.find(std::string(path));
            openFails = found == disk->files.end();
            bytes = openFails ? std::string() : found->second;
            identity = {1, disk->fileNumber(std::string(path))};
        }
        if (openFails) {
            readFailure_ = openFailure;
            return FileResult::notFound;
        }
        readFailure_.clear();
        isOpen = true;
        openedFor = opensReadOnly ? FileAccess::readOnly : access;
        sizeAtOpen_ = failingState.empty() ? sizeOnDisk.value_or(bytes.size()) : 0;
        writes.clear();
        return FileResult::ok;
    }

    std::size_t readAt(std::uint64_t offset, std::span<unsigned char> destination) override
    {
        // As on disk: what the file has, and zeros for the rest.
        std::memset(destination.data(), 0, destination.size());
        if (isOpen && readErrorFrom && offset + destination.size() > *readErrorFrom) {
            // The bytes before the failure come, as a read through a buffer brings them.
            readFailure_ = readError;
            const std::uint64_t before = std::min<std::uint64_t>(*readErrorFrom, bytes.size());
            if (offset >= before) {
                return 0;
            }
            const std::size_t got = static_cast<std::size_t>(before - offset);
            std::memcpy(destination.data(), bytes.data() + offset, got);
            return got;
        }
        if (!isOpen || offset >= bytes.size()) {
            return 0;
        }
        const std::size_t got = std::min<std::uint64_t>(destination.size(), bytes.size() - offset);
        std::memcpy(destination.data(), bytes.data() + offset, got);
        return got;
    }

    [[nodiscard]] FileResult writeAt(std::uint64_t offset, std::span<const unsigned char> block) override
    {
        if (!isOpen) {
            return FileResult::badCall;
        }
        ++writeCalls;
        writesWithoutLock += locked ? 0 : 1;
        if (duringWriteOrClose) {
            duringWriteOrClose();
        }
        if (openedFor == FileAccess::readOnly) {
            failureReason_ = "Bad file descriptor";
            return FileResult::ioError;
        }
        const std::size_t taken = std::min(block.size(), roomForBytes);
        roomForBytes -= taken;
        // What a cut run leaves: as far as the disk lets the write land.
        const std::size_t landed = disk != nullptr ? disk->admit(openedPath, true, offset, taken) : taken;
        if (landed > 0) {
            const std::string data(reinterpret_cast<const char*>(block.data()), landed);
            if (bytes.size() < offset + data.size()) {
                bytes.resize(offset + data.size(), '\0');
            }
            bytes.replace(offset, data.size(), data);
            writes.push_back({offset, data});
            if (disk != nullptr) {
                disk->files[openedPath] = bytes;
            }
        }
        if (taken < block.size()) {
            failureReason_ = failure;
            return FileResult::ioError;
        }
        return FileResult::ok;
    }

    [[nodiscard]] FileResult lockForWriting(bool /*wait*/) override
    {
        if (!isOpen) {
            return FileResult::badCall;
        }
        if (!lockFailure.empty()) {
            failureReason_ = lockFailure;
            return FileResult::ioError;
        }
        if (lockedElsewhere) {
            return FileResult::inUse;
        }
        if (lockTriesHeldElsewhere > 0) {
            --lockTriesHeldElsewhere;
            return FileResult::inUse;
        }
        if (onLock) {
            onLock();
        }
        locked = true;
        return FileResult::ok;
    }

    [[nodiscard]] FileResult reserve(std::uint64_t /*offset*/, std::uint64_t /*size*/) override
    {
        if (!isOpen) {
            return FileResult::badCall;
        }
        if (!reserveFailure.empty()) {
            failureReason_ = reserveFailure;
            return FileResult::ioError;
        }
        return FileResult::ok;
    }

    [[nodiscard]] FileResult close() override
    {
        if (!isOpen) {
            return FileResult::badCall;
        }
        locked = false;
        ++closeCalls;
        isOpen = false;
        if (disk != nullptr && !writes.empty()) {
            static_cast<void>(disk->admit(openedPath, false, 0, 0)); // the sync before the close
        }
        if (duringWriteOrClose) {
            duringWriteOrClose();
        }
        if (closeFails) {
            failureReason_ = failure;
            return FileResult::ioError;
        }
        return failureReason_.empty() ? FileResult::ok : FileResult::ioError;
    }

    const std::string& failureReason() const override { return failureReason_; }
    const std::string& readFailure() const override { return readFailure_; }
    std::uint64_t sizeAtOpen() const override { return sizeAtOpen_; }
    Identity identityAtOpen() const override { return identity; }
    const std::string& stateFailure() const override { return failingState; }
    [[nodiscard]] bool unchangedSinceOpen() const override
    {
        ++changeChecks;
        return isOpen && !changedSinceOpen;
    }
    bool hasWrittenBytes() const override { return !writes.empty(); }
    [[nodiscard]] bool isStandardInput() const override { return isOpen && readFromStandardInput; }

private:
    std::uint64_t sizeAtOpen_ = 0;
    std::string failureReason_;
    std::string readFailure_;
};

} // namespace pathmend::testing
