// The model file on disk: reads and writes go through one buffer, so a table of many small
// fields costs few system calls; a failed write is remembered until the close reports it.
#include "model_file/disk_model_file.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <thread>

#include "file_names/file_system.h"
#include "file_names/letter_case.h"

namespace pathmend {

using platform_file::OpenWay;

DiskModelFile::~DiskModelFile()
{
    if (isOpen()) {
        // Nobody is left to hear of a failure here; the job closes its file itself.
        static_cast<void>(close());
    }
}

// Opens `path` the way `access` asks, for update falling back to reading only; false, with the
// reasons noted, when neither way opened it. A listed path is opened as platform_file::openListed
// opens one (relative to its directory where the walk holds it), and its state is left to be
// asked for.
bool DiskModelFile::openAs(const std::string& path, FileAccess access, std::string& failure,
                           const file_system::EntryPlace* listedAt)
{
    const auto openOneWay = [&](OpenWay way) {
        return listedAt != nullptr ? platform_file::openListed(path, *listedAt, way, failure)
                                   : platform_file::open(path, way, failure, &stateAtOpen_);
    };
    if (access == FileAccess::update) {
        handle_ = openOneWay(OpenWay::readWriteExisting);
        if (isOpen()) {
            readOnly_ = false;
            return true;
        }
        readOnlyReason_ = failure;
    } else {
        readOnlyReason_ = "opened for reading only";
    }
    handle_ = openOneWay(OpenWay::readOnlyExisting);
    readOnly_ = isOpen();
    return isOpen();
}

FileResult DiskModelFile::open(std::string_view path, FileAccess access)
{
    if (isOpen()) {
        return FileResult::badCall;
    }
    std::string failure;
    stateAtOpen_ = {};
    // The path as given first: a path from a directory listing names an existing entry, and
    // looking for it before the open would only cost a status call. Only when it did not open
    // is it looked for in other letter cases. A model that is gone (removed after the presence
    // test) is not there to open: nothing is ever created in its place.
    std::string opened(path);
    if (!openAs(opened, access, failure) && resolveLetterCase_) {
        const std::optional<std::string> existing = resolveExistingPath(file_system::disk(), path);
        if (existing && *existing != opened) {
            opened = *existing;
            openAs(opened, access, failure);
        }
    }
    if (!isOpen()) {
        readOnly_ = false;
        stateAtOpen_ = {};
        readFailure_ = failure.empty() ? std::string("No such file or directory") : failure;
        return FileResult::notFound;
    }
    openedPath_ = std::move(opened);
    startUse();
    // The platform's open may have found the state out on its way.
    stateTaken_ = stateAtOpen_ != platform_file::FileState{};
    takeState();
    return FileResult::ok;
}

FileResult DiskModelFile::openListed(std::string_view path, FileAccess access, const Listed& listed)
{
    if (isOpen()) {
        return FileResult::badCall;
    }
    std::string failure;
    stateAtOpen_ = {};
    const std::string opened(path);
    if (!openAs(opened, access, failure, &listed.place)) {
        readOnly_ = false;
        readFailure_ = failure.empty() ? std::string("No such file or directory") : failure;
        return FileResult::notFound;
    }
    openedPath_ = opened;
    startUse();
    listed_ = listed.identity;
    return FileResult::ok;
}

void DiskModelFile::startUse()
{
    readFailure_.clear();
    stateFailure_.clear();
    stateTaken_ = false;
    listed_ = {};
    furthestRead_ = 0;
    endFound_ = 0;
    endFoundKnown_ = false;
    position_ = 0;
    use_ = BufferUse::none;
    bufferLength_ = 0;
    nextReadSize_ = kFirstReadSize;
    writesLost_ = false;
    hasWrittenBytes_ = false;
    failureReason_.clear();
}

// A file whose state cannot be read keeps size 0, says why, and counts as changed at any later
// check.
void DiskModelFile::takeState() const
{
    if (stateTaken_ || !isOpen()) {
        return;
    }
    stateTaken_ = true;
    std::string failure;
    if (!platform_file::stateOf(handle_, stateAtOpen_, failure)) {
        stateAtOpen_ = {};
        stateFailure_ = failure;
    }
}

ModelFile::Identity DiskModelFile::identityAtOpen() const
{
    if (!stateTaken_ && listed_ != Identity{}) {
        return listed_;
    }
    takeState();
    return {stateAtOpen_.device, stateAtOpen_.fileNumber};
}

ModelFile::Reach DiskModelFile::reaches(std::uint64_t end) const
{
    if (end <= furthestRead_) {
        return Reach::yes;
    }
    return endFoundKnown_ && end > endFound_ ? Reach::no : Reach::unknown;
}

// A status call on the path, not on the handle: the handle's own state only shows what was
// written to the file. Held by the lock since the open, the file can still lose its path
// meanwhile: renamed away, removed, replaced by another file renamed over it, or a directory
// above it renamed or replaced. Removal and renaming set the file's change time, but within the
// clock's tick of the open that time reads as before, and a directory renamed above it leaves the
// file as it was; only the path, looked up now, says whether it still names this file, and so
// whether the run writes the model the journal and the summary name.
bool DiskModelFile::unchangedSinceOpen() const
{
    platform_file::FileState now;
    std::string failure;
    return isOpen() && stateTaken_ && platform_file::stateOf(openedPath_, now, failure) && now == stateAtOpen_
        && stateAtOpen_ != platform_file::FileState{};
}

bool DiskModelFile::isStandardInput() const
{
    takeState();
    platform_file::FileState input;
    // A device of 0 is one the system could not name: then the file numbers alone decide, since
    // answers read from the model would cost far more than a run refused by mistake.
    return isOpen() && stateAtOpen_ != platform_file::FileState{} && platform_file::standardInputState(input)
        && (input.device == stateAtOpen_.device || input.device == 0) && input.fileNumber == stateAtOpen_.fileNumber;
}

std::size_t DiskModelFile::readTheLongWay(std::uint64_t offset, std::span<unsigned char> destination)
{
    const std::size_t size = destination.size();
    if (!isOpen() || offset > static_cast<std::uint64_t>(INT64_MAX) - size) {
        std::memset(destination.data(), 0, size);
        return 0;
    }
    position_ = static_cast<std::int64_t>(offset);
    const std::size_t got = readBytes(destination.data(), size);
    std::memset(destination.data() + got, 0, size - got);
    return got;
}

FileResult DiskModelFile::writeAt(std::uint64_t offset, std::span<const unsigned char> bytes)
{
    if (!isOpen()) {
        return FileResult::badCall;
    }
    if (offset > static_cast<std::uint64_t>(INT64_MAX) - bytes.size()) {
        return FileResult::ioError;
    }
    if (readOnly_) {
        failureReason_ = readOnlyReason_;
        return FileResult::ioError;
    }
    const auto start = static_cast<std::int64_t>(offset);
    // Bytes waiting to be written go first unless these follow straight on from them.
    if (use_ == BufferUse::writing && start != bufferOffset_ + static_cast<std::int64_t>(bufferLength_)) {
        flushWrites();
    }
    position_ = start;
    if (unsigned char* room = writeRoom(bytes.size())) {
        std::memcpy(room, bytes.data(), bytes.size());
        bufferLength_ += bytes.size();
        position_ += static_cast<std::int64_t>(bytes.size());
        return FileResult::ok;
    }
    if (bytes.size() < buffer_.size()) {
        return writeBytes(bytes.data(), bytes.size()) ? FileResult::ok : FileResult::ioError;
    }
    // A block as large as the buffer goes to the system straight from the caller's memory, after
    // whatever waits in the buffer: copying it through the buffer would only cost time.
    if (use_ == BufferUse::writing && !flushWrites()) {
        return FileResult::ioError;
    }
    use_ = BufferUse::none;
    bufferLength_ = 0;
    position_ += static_cast<std::int64_t>(bytes.size());
    return writeThrough(start, bytes.data(), bytes.size()) ? FileResult::ok : FileResult::ioError;
}

FileResult DiskModelFile::reserve(std::uint64_t offset, std::uint64_t size)
{
    if (!isOpen()) {
        return FileResult::badCall;
    }
    if (readOnly_) {
        return FileResult::ok; // its writes fail with the reason the open had
    }
    std::string failure;
    if (!platform_file::reserveRange(handle_, offset, size, failure)) {
        failureReason_ = failure;
        return FileResult::ioError;
    }
    return FileResult::ok;
}

FileResult DiskModelFile::lockForWriting(bool wait)
{
    if (!isOpen()) {
        return FileResult::badCall;
    }
    // What the file is from here on: the change check compares the path with it at the
    // write-back, and the names are read again after it.
    if (readOnly_) {
        takeState();
        return FileResult::ok; // nothing can be written through it: its writes fail with the reason
    }
    // Another run holds a model only for its write-back, a matter of milliseconds: tried again
    // every few of them until the wait is over.
    constexpr auto kPause = std::chrono::milliseconds(10);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLockWaitMilliseconds);
    std::string failure;
    for (;;) {
        switch (platform_file::tryLockWhole(handle_, failure)) {
        case platform_file::LockTry::locked:
            // Bytes read ahead before the lock may be older than the file now.
            if (use_ == BufferUse::reading) {
                use_ = BufferUse::none;
                bufferLength_ = 0;
            }
            takeState(); // under the lock
            return FileResult::ok;
        case platform_file::LockTry::failed:
            failureReason_ = failure;
            return FileResult::ioError;
        case platform_file::LockTry::heldElsewhere:
            break;
        }
        if (!wait || std::chrono::steady_clock::now() >= giveUp) {
            return FileResult::inUse;
        }
        std::this_thread::sleep_for(kPause);
    }
}

FileResult DiskModelFile::close()
{
    if (!isOpen()) {
        return FileResult::badCall;
    }
    if (use_ == BufferUse::writing) {
        flushWrites();
    }
    std::string failure;
    // Names handed to the system are not yet on the storage: a failure to get them there is a
    // failed write-back too, and the close is the last moment to hear of it. Without the sync
    // here, the run syncs the whole file system before it reports the models written; starting
    // each file on its way at its close (sync_file_range) never made such a run shorter, and
    // cost microseconds of processor time per file.
    if (hasWrittenBytes_ && syncAtClose_ && !platform_file::sync(handle_, failure)) {
        noteLostWrites(failure);
    }
    // Where no call syncs a whole file system (Windows), the file's flush starts in the
    // background instead, and the run waits for it before it reports the models written.
    if (hasWrittenBytes_ && !syncAtClose_) {
        platform_file::startBackgroundSync(handle_);
    }
    if (!platform_file::close(handle_, failure)) {
        noteLostWrites(failure);
    }
    handle_ = platform_file::kNoHandle;
    readOnly_ = false;
    use_ = BufferUse::none;
    bufferLength_ = 0;
    return writesLost_ ? FileResult::ioError : FileResult::ok;
}

unsigned char* DiskModelFile::writeRoom(std::size_t size)
{
    if (use_ != BufferUse::writing || size >= buffer_.size() - bufferLength_) {
        return nullptr;
    }
    return buffer_.data() + bufferLength_;
}

std::size_t DiskModelFile::readBytes(unsigned char* destination, std::size_t size)
{
    if (use_ == BufferUse::writing) {
        flushWrites();
    }
    std::size_t done = 0;
    while (done < size) {
        const bool inBuffer = use_ == BufferUse::reading && position_ >= bufferOffset_
            && position_ < bufferOffset_ + static_cast<std::int64_t>(bufferLength_);
        if (inBuffer) {
            const auto start = static_cast<std::size_t>(position_ - bufferOffset_);
            const std::size_t count = std::min(size - done, bufferLength_ - start);
            std::memcpy(destination + done, buffer_.data() + start, count);
            done += count;
            position_ += static_cast<std::int64_t>(count);
            continue;
        }
        use_ = BufferUse::none;
        bufferLength_ = 0;
        const std::size_t readSize = nextReadSize_;
        nextReadSize_ = std::min(readSize * 2, buffer_.size());
        const std::int64_t got = platform_file::readAt(handle_, buffer_.data(), readSize, position_, readFailure_);
        if (got <= 0) {
            if (got == 0) {
                endFound_ = static_cast<std::uint64_t>(position_);
                endFoundKnown_ = true;
            }
            break; // the end of the file, or a failed read (readFailure_ says why): both leave zeros behind
        }
        use_ = BufferUse::reading;
        bufferOffset_ = position_;
        bufferLength_ = static_cast<std::size_t>(got);
        furthestRead_ = std::max(furthestRead_, static_cast<std::uint64_t>(position_ + got));
    }
    return done;
}

bool DiskModelFile::writeBytes(const unsigned char* source, std::size_t size)
{
    bool accepted = true;
    if (use_ != BufferUse::writing) {
        use_ = BufferUse::writing;
        bufferOffset_ = position_;
        bufferLength_ = 0;
    }
    std::size_t done = 0;
    while (done < size) {
        const std::size_t count = std::min(size - done, buffer_.size() - bufferLength_);
        std::memcpy(buffer_.data() + bufferLength_, source + done, count);
        bufferLength_ += count;
        done += count;
        position_ += static_cast<std::int64_t>(count);
        if (bufferLength_ == buffer_.size()) {
            accepted = flushWrites() && accepted;
            use_ = BufferUse::writing;
            bufferOffset_ = position_;
        }
    }
    return accepted;
}

bool DiskModelFile::flushWrites()
{
    const std::size_t length = bufferLength_;
    use_ = BufferUse::none;
    bufferLength_ = 0;
    return length == 0 || writeThrough(bufferOffset_, buffer_.data(), length);
}

bool DiskModelFile::writeThrough(std::int64_t offset, const unsigned char* source, std::size_t size)
{
    std::string failure;
    std::size_t done = 0;
    while (done < size) {
        const std::size_t piece = std::min(kWritePieceSize, size - done);
        const std::size_t written =
            platform_file::writeAt(handle_, source + done, piece, offset + static_cast<std::int64_t>(done), failure);
        // A failed write may have changed the file where the system says so.
        hasWrittenBytes_ = hasWrittenBytes_ || written > 0
            || (written != piece && platform_file::failedWriteMayHaveReachedFile());
        done += written;
        if (written != piece) {
            noteLostWrites(failure);
            return false;
        }
    }
    return true;
}

// The first failure names the cause; what fails after it usually only follows from it.
void DiskModelFile::noteLostWrites(const std::string& reason)
{
    if (!writesLost_) {
        failureReason_ = reason;
    }
    writesLost_ = true;
}

} // namespace pathmend
