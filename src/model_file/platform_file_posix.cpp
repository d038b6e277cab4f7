// Raw file handles on POSIX: open(2), pread(2), pwrite(2), fdatasync(2), close(2), fcntl(2) for
// the lock, and stat(2) for what identifies a file.
#include "model_file/platform_file.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pathmend::platform_file {

namespace {

int descriptorOf(Handle handle)
{
    return static_cast<int>(handle.number);
}

FileState stateFrom(const struct stat& info)
{
    return FileState{
        .device = static_cast<std::uint64_t>(info.st_dev),
        .fileNumber = static_cast<std::uint64_t>(info.st_ino),
        .size = static_cast<std::uint64_t>(info.st_size),
        .modifiedSeconds = static_cast<std::int64_t>(info.st_mtim.tv_sec),
        .modifiedNanoseconds = static_cast<std::int64_t>(info.st_mtim.tv_nsec),
        .changedSeconds = static_cast<std::int64_t>(info.st_ctim.tv_sec),
        .changedNanoseconds = static_cast<std::int64_t>(info.st_ctim.tv_nsec),
    };
}

int flagsFor(OpenWay way)
{
    switch (way) {
    case OpenWay::readWriteExisting:
        return O_RDWR;
    case OpenWay::readOnlyExisting:
        return O_RDONLY;
    case OpenWay::writeNew:
        return O_WRONLY | O_CREAT | O_EXCL;
    }
    return O_RDONLY;
}

// Starts sending the `size` bytes just written at `offset` to the storage without waiting for
// them: the device writes the first pieces of a large table while the later ones are still being
// handed over, and the sync before the close has less to wait for. Linux only; a hint whose
// failure changes nothing.
void startSendingToStorage([[maybe_unused]] int fd, [[maybe_unused]] std::int64_t offset,
                           [[maybe_unused]] std::size_t size)
{
#ifdef SYNC_FILE_RANGE_WRITE
    constexpr std::size_t kWorthStarting = std::size_t{128} * 1024;
    if (size >= kWorthStarting) {
        static_cast<void>(::sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(size), SYNC_FILE_RANGE_WRITE));
    }
#endif
}

} // namespace

Handle open(const std::string& path, OpenWay way, std::string& failure, FileState* state)
{
    // Non-blocking for the open itself, so a FIFO put in the model's place cannot hang the run.
    // The flag is left on: only a regular file is kept, and its reads and writes do not heed it.
    const int fd = ::open(path.c_str(), flagsFor(way) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
    if (fd < 0) {
        failure = std::strerror(errno);
        return kNoHandle;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        failure = std::strerror(errno);
        ::close(fd);
        return kNoHandle;
    }
    if (!S_ISREG(info.st_mode)) {
        failure = std::strerror(S_ISDIR(info.st_mode) ? EISDIR : ENODEV);
        ::close(fd);
        return kNoHandle;
    }
    if (state != nullptr) {
        *state = stateFrom(info);
    }
    return Handle{fd};
}

Handle openListed(const std::string& path, const file_system::EntryPlace& place, OpenWay way, std::string& failure)
{
    const int flags = flagsFor(way) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;
    const int fd = place.directory >= 0 ? ::openat(static_cast<int>(place.directory), std::string(place.name).c_str(), flags, 0600)
                                        : ::open(path.c_str(), flags, 0600);
    if (fd < 0) {
        failure = std::strerror(errno);
        return kNoHandle;
    }
    return Handle{fd};
}

std::int64_t readAt(Handle handle, unsigned char* buffer, std::size_t size, std::int64_t offset, std::string& failure)
{
    for (;;) {
        const ssize_t got = ::pread(descriptorOf(handle), buffer, size, static_cast<off_t>(offset));
        if (got >= 0) {
            return got;
        }
        if (errno != EINTR) {
            failure = std::strerror(errno);
            return got;
        }
    }
}

std::size_t writeAt(Handle handle, const unsigned char* buffer, std::size_t size, std::int64_t offset,
                    std::string& failure)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t put = ::pwrite(descriptorOf(handle), buffer + done, size - done,
                                     static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            failure = std::strerror(errno);
            break;
        }
        if (put == 0) {
            failure = std::strerror(ENOSPC);
            break;
        }
        done += static_cast<std::size_t>(put);
    }
    startSendingToStorage(descriptorOf(handle), offset, done);
    return done;
}

// Open-file-description locks where the system has them (Linux): they belong to the descriptor,
// as the model file's own handle does; elsewhere the process's record locks, which serve as well
// since a run holds one descriptor per model. Both meet the record locks of other programs.
LockTry tryLockWhole(Handle handle, std::string& failure)
{
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    whole.l_start = 0;
    whole.l_len = 0; // to the end of the file, however far it grows
#ifdef F_OFD_SETLK
    constexpr int kCommand = F_OFD_SETLK;
#else
    constexpr int kCommand = F_SETLK;
#endif
    for (;;) {
        if (::fcntl(descriptorOf(handle), kCommand, &whole) == 0) {
            return LockTry::locked;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EAGAIN || errno == EACCES) {
            return LockTry::heldElsewhere;
        }
        failure = std::strerror(errno);
        return LockTry::failed;
    }
}

bool failedWriteMayHaveReachedFile()
{
    // write() reports the bytes it stored before a failure; a failure with none stored none.
    return false;
}

// fdatasync: the data reach the storage together with whatever reading them back needs (blocks
// given to the file, a new size); only the modification time may follow later. That keeps the
// new names safe from a crash and spares the file system a journal commit for the time alone.
bool syncDirectory(const std::string& path, std::string& failure)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        failure = std::strerror(errno);
        return false;
    }
    int result = 0;
    do {
        result = ::fsync(fd);
    } while (result != 0 && errno == EINTR);
    const int error = errno;
    ::close(fd);
    if (result != 0 && error != EINVAL) { // EINVAL: a file system that cannot sync a directory
        failure = std::strerror(error);
        return false;
    }
    return true;
}

bool reserveRange(Handle handle, std::uint64_t offset, std::uint64_t size, std::string& failure)
{
    // The limit is the process's own: read once, as nothing in the process changes it.
    static const struct rlimit limit = [] {
        struct rlimit read {};
        if (::getrlimit(RLIMIT_FSIZE, &read) != 0) {
            read.rlim_cur = RLIM_INFINITY;
        }
        return read;
    }();
    if (limit.rlim_cur != RLIM_INFINITY && offset + size > static_cast<std::uint64_t>(limit.rlim_cur)) {
        failure = "the skin table would end at byte " + std::to_string(offset + size)
            + ", past the file-size limit of " + std::to_string(limit.rlim_cur) + " bytes";
        return false;
    }
#ifdef __linux__
    // A write that lies within one page is taken whole or not at all: its room (the page's
    // blocks) is found before its first byte is copied. Only a larger one can run out part way.
    constexpr std::uint64_t kPage = 4096;
    if (size == 0 || offset / kPage == (offset + size - 1) / kPage) {
        return true;
    }
    // Mode 0 within the file's size: the holes get blocks, the data and the size stay.
    for (;;) {
        if (::fallocate(descriptorOf(handle), 0, static_cast<off_t>(offset), static_cast<off_t>(size)) == 0) {
            return true;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL) {
            return true; // this file system cannot say beforehand
        }
        failure = std::strerror(errno);
        return false;
    }
#else
    static_cast<void>(handle);
    return true;
#endif
}

bool sync(Handle handle, std::string& failure)
{
    for (;;) {
        if (::fdatasync(descriptorOf(handle)) == 0) {
            return true;
        }
        if (errno != EINTR) {
            failure = std::strerror(errno);
            return false;
        }
    }
}

void startBackgroundSync(Handle /*handle*/) {}

bool startedSyncsMakeDurable()
{
    return false;
}

bool waitForStartedSyncs(std::string& /*failure*/)
{
    return true;
}

std::size_t openFileLimit()
{
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return SIZE_MAX;
    }
    return static_cast<std::size_t>(limit.rlim_cur);
}

bool canSyncFileSystem()
{
    return true;
}

// syncfs(2) where the system has it (Linux): one journal commit and one cache flush for the whole
// file system, where a sync per file pays both for each. Elsewhere sync(2), which covers it too.
bool syncFileSystem(const std::string& path, std::string& failure)
{
#ifdef __linux__
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd >= 0) {
        int result = 0;
        do {
            result = ::syncfs(fd);
        } while (result != 0 && errno == EINTR);
        const bool synced = result == 0;
        const int error = errno;
        ::close(fd);
        if (!synced) {
            failure = std::strerror(error);
        }
        return synced;
    }
#else
    static_cast<void>(path);
    static_cast<void>(failure);
#endif
    ::sync();
    return true;
}

bool close(Handle handle, std::string& failure)
{
    if (::close(descriptorOf(handle)) != 0 && errno != EINTR) {
        failure = std::strerror(errno);
        return false;
    }
    return true;
}

bool stateOf(Handle handle, FileState& state, std::string& failure)
{
    struct stat info {};
    if (::fstat(descriptorOf(handle), &info) != 0) {
        failure = std::strerror(errno);
        return false;
    }
    state = stateFrom(info);
    return true;
}

bool stateOf(const std::string& path, FileState& state, std::string& failure)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        failure = std::strerror(errno);
        return false;
    }
    state = stateFrom(info);
    return true;
}

bool standardInputState(FileState& state)
{
    struct stat info {};
    if (::fstat(STDIN_FILENO, &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    state = stateFrom(info);
    return true;
}

} // namespace pathmend::platform_file
