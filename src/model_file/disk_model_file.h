// The model file on disk over the platform's file handles: opened for reading only, or for update
// with a read-only fallback, with one 256 KiB buffer for reads and writes, synced to the storage
// before it is closed after writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "model_file/model_file.h"
#include "model_file/platform_file.h"

namespace pathmend {

class DiskModelFile final : public ModelFile {
public:
    // Large enough that a table of a million names moves in a few hundred reads and writes.
    static constexpr std::size_t kBufferSize = std::size_t{256} * 1024;
    // The first read after the open asks for this much, each later one for twice the one before,
    // up to the whole buffer: a model whose header says it has no skins, or one with a small table
    // right after it, touches a page or two of the buffer instead of all of it.
    static constexpr std::size_t kFirstReadSize = std::size_t{4} * 1024;
    // A large block is handed to the system in pieces of this size: the storage starts on the
    // first pieces while the later ones are still being copied, so the sync at the close has
    // less left to wait for.
    static constexpr std::size_t kWritePieceSize = std::size_t{4} * 1024 * 1024;

    DiskModelFile() = default;
    ~DiskModelFile() override;
    DiskModelFile(const DiskModelFile&) = delete;
    DiskModelFile& operator=(const DiskModelFile&) = delete;
    DiskModelFile(DiskModelFile&&) = delete;
    DiskModelFile& operator=(DiskModelFile&&) = delete;

    // For update, tries in order: the existing file for reading and writing; the existing file
    // for reading only. For reading only, only the last. Never creates a file: notFound when no
    // file of that name exists in any letter case. The path is the entry the presence test
    // accepted: an entry found under exactly that path is the one opened, with no directory
    // listed on the way.
    [[nodiscard]] FileResult open(std::string_view path, FileAccess access) override;
    // On by default: a path not there as given is looked for without regard to letter case. A
    // run that opens paths exactly as a walk or a list gave them turns it off, so that a model
    // gone since it was listed is never replaced by its letter-case twin.
    void setResolveLetterCase(bool resolve) { resolveLetterCase_ = resolve; }
    // Opens the path exactly as listed, never another letter case, not through a link, and with
    // no status call: the state is taken when first needed, at the lock at the latest.
    [[nodiscard]] FileResult openListed(std::string_view path, FileAccess access, const Listed& listed) override;
    Reach reaches(std::uint64_t end) const override;
    // Defined here, so that where a name is read it becomes a few checks and a copy of a known
    // size. Benchmark: 397 instructions per skin at 100,000 skins, against 416 out of line.
    std::size_t readAt(std::uint64_t offset, std::span<unsigned char> destination) override
    {
        if (const unsigned char* ready = readAhead(offset, destination.size())) {
            std::memcpy(destination.data(), ready, destination.size());
            position_ = static_cast<std::int64_t>(offset + destination.size());
            return destination.size();
        }
        return readTheLongWay(offset, destination);
    }
    [[nodiscard]] FileResult writeAt(std::uint64_t offset, std::span<const unsigned char> bytes) override;
    [[nodiscard]] FileResult lockForWriting(bool wait) override;
    [[nodiscard]] FileResult reserve(std::uint64_t offset, std::uint64_t size) override;
    [[nodiscard]] FileResult close() override;

    // On by default: the close waits until written bytes are on the storage. A run that rewrites
    // many models turns it off, where the platform can sync a whole file system at once
    // (platform_file::canSyncFileSystem): the close then only starts sending them, and the run
    // syncs the file system once before it reports them written.
    void setSyncAtClose(bool sync) { syncAtClose_ = sync; }

    bool isOpen() const { return handle_ != platform_file::kNoHandle; }
    const std::string& failureReason() const override { return failureReason_; }
    const std::string& readFailure() const override { return readFailure_; }
    std::uint64_t sizeAtOpen() const override
    {
        takeState();
        return stateAtOpen_.size;
    }
    Identity identityAtOpen() const override;
    const std::string& stateFailure() const override
    {
        takeState();
        return stateFailure_;
    }
    // What identified the file when it was last opened (all zero when that could not be found
    // out); kept after the close.
    const platform_file::FileState& stateAtOpen() const
    {
        takeState();
        return stateAtOpen_;
    }
    // Compares what the opened path names now with what the open found (device, file number,
    // size, modification time and change time). False while the state was not taken yet: a
    // state taken now could not tell what changed since the names were read.
    [[nodiscard]] bool unchangedSinceOpen() const override;
    bool hasWrittenBytes() const override { return hasWrittenBytes_; }
    // Compares the device and file number of standard input's file with the opened file's.
    [[nodiscard]] bool isStandardInput() const override;

private:
    enum class BufferUse { none, reading, writing };

    // The usual cases, served without a system call: `size` bytes at `offset` that lie whole in
    // what was read ahead (only while the file is open), or room for `size` bytes after those
    // waiting to be written that leaves the buffer not full. nullptr when the bytes must go the
    // long way.
    const unsigned char* readAhead(std::uint64_t offset, std::size_t size) const
    {
        const auto start = offset - static_cast<std::uint64_t>(bufferOffset_);
        if (use_ != BufferUse::reading || offset < static_cast<std::uint64_t>(bufferOffset_) || start > bufferLength_
            || size > bufferLength_ - start) {
            return nullptr;
        }
        return buffer_.data() + start;
    }
    unsigned char* writeRoom(std::size_t size);
    // The long way, with system calls.
    std::size_t readTheLongWay(std::uint64_t offset, std::span<unsigned char> destination);
    std::size_t readBytes(unsigned char* destination, std::size_t size);
    bool writeBytes(const unsigned char* source, std::size_t size);
    bool flushWrites();
    // Writes the bytes at `offset` in pieces of kWritePieceSize; false, with the reason noted,
    // when the file did not take them all.
    bool writeThrough(std::int64_t offset, const unsigned char* source, std::size_t size);
    void noteLostWrites(const std::string& reason);
    bool openAs(const std::string& path, FileAccess access, std::string& failure,
                const file_system::EntryPlace* listedAt = nullptr);
    void startUse();
    // The opened file's state, asked for once, while the file is open.
    void takeState() const;

    platform_file::Handle handle_ = platform_file::kNoHandle;
    bool readOnly_ = false;
    bool writesLost_ = false;
    bool hasWrittenBytes_ = false;
    bool syncAtClose_ = true;
    bool resolveLetterCase_ = true;
    std::string failureReason_;
    std::string readOnlyReason_;
    mutable std::string stateFailure_;
    std::string readFailure_;
    std::string openedPath_; // the path handed to the platform, after the letter-case search
    mutable platform_file::FileState stateAtOpen_;
    mutable bool stateTaken_ = false;
    Identity listed_; // what the listing said the opened path is, by openListed()
    // What the reads since the open found of the file's length: bytes up to furthestRead_ are
    // there; a read at endFound_ found the end (when endFoundKnown_).
    std::uint64_t furthestRead_ = 0;
    std::uint64_t endFound_ = 0;
    bool endFoundKnown_ = false;

    std::int64_t position_ = 0; // where the next transfer takes place
    BufferUse use_ = BufferUse::none;
    std::int64_t bufferOffset_ = 0; // file offset of buffer_[0]
    std::size_t bufferLength_ = 0;
    std::size_t nextReadSize_ = kFirstReadSize;
    // Not cleared when made: only bytes read or written into it are ever used, and the pages a
    // small model never reaches cost no memory.
    std::unique_ptr<unsigned char[]> bufferStorage_ = std::make_unique_for_overwrite<unsigned char[]>(kBufferSize);
    std::span<unsigned char, kBufferSize> buffer_{bufferStorage_.get(), kBufferSize};
};

} // namespace pathmend
