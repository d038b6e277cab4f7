// Raw file handles on Windows: the C runtime's descriptors (_lseeki64 then _read or _write, _close),
// always in binary mode, made from handles the wide API opened. Only files on a disk are accepted.
#include "model_file/platform_file.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "file_names/wide_path_win32.h"

namespace pathmend::platform_file {

namespace {

int descriptorOf(Handle handle)
{
    return static_cast<int>(handle.number);
}

// The wide API's access and disposition for each way of opening, and the C runtime's flags for
// the descriptor made from the handle.
struct OpenSettings {
    DWORD access;
    DWORD disposition;
    int descriptorFlags;
};

OpenSettings settingsFor(OpenWay way)
{
    switch (way) {
    case OpenWay::readWriteExisting:
        return {GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, 0};
    case OpenWay::readOnlyExisting:
        return {GENERIC_READ, OPEN_EXISTING, _O_RDONLY};
    case OpenWay::writeNew:
        return {GENERIC_READ | GENERIC_WRITE, CREATE_NEW, 0};
    }
    return {GENERIC_READ, OPEN_EXISTING, _O_RDONLY};
}

// The C runtime's reason for a failed open, as its own open would have given it.
int errnoOf(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
        return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_TOO_MANY_OPEN_FILES:
        return EMFILE;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    default:
        return EINVAL;
    }
}

bool isDirectory(const std::string& path)
{
    const DWORD attributes = ::GetFileAttributesW(widePath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// A disk file, as opposed to a device (NUL, CON, a serial port) or a pipe.
bool isDiskFile(int fd)
{
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the C runtime hands handles out as integers
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    return ::GetFileType(handle) == FILE_TYPE_DISK;
}

unsigned int chunkSize(std::size_t size)
{
    return static_cast<unsigned int>(size < INT_MAX ? size : INT_MAX);
}

} // namespace

Handle open(const std::string& path, OpenWay way, std::string& failure, FileState* state)
{
    // Through the wide API, so that a name outside the ANSI code page and a path past 260
    // characters are opened as named; the C runtime's descriptor is then made from the handle.
    const OpenSettings settings = settingsFor(way);
    const HANDLE system = ::CreateFileW(widePath(path).c_str(), settings.access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, settings.disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (system == INVALID_HANDLE_VALUE) {
        const int error = errnoOf(::GetLastError());
        // Windows refuses to open a directory as a file with "access denied"; say what it is.
        failure = std::strerror(error == EACCES && isDirectory(path) ? EISDIR : error);
        return kNoHandle;
    }
    // NOLINTNEXTLINE(performance-no-int-to-ptr,cppcoreguidelines-pro-type-reinterpret-cast)
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(system), settings.descriptorFlags | _O_BINARY);
    if (fd < 0) {
        failure = std::strerror(EMFILE);
        ::CloseHandle(system);
        return kNoHandle;
    }
    if (!isDiskFile(fd)) {
        failure = std::strerror(ENODEV);
        _close(fd);
        return kNoHandle;
    }
    // The state needs a call of its own here; one that fails leaves it all zero, and the caller
    // asks again for the reason.
    std::string ignored;
    if (state != nullptr && !stateOf(Handle{fd}, *state, ignored)) {
        *state = {};
    }
    return Handle{fd};
}

// Windows gives no cheaper open: only the state call is left out.
Handle openListed(const std::string& path, const file_system::EntryPlace& /*place*/, OpenWay way, std::string& failure)
{
    return open(path, way, failure, nullptr);
}

namespace {

bool seek(Handle handle, std::int64_t offset, std::string& failure)
{
    const std::int64_t reached = _lseeki64(descriptorOf(handle), offset, SEEK_SET);
    if (reached < 0) {
        failure = std::strerror(errno);
    }
    return reached == offset;
}

} // namespace

std::int64_t readAt(Handle handle, unsigned char* buffer, std::size_t size, std::int64_t offset, std::string& failure)
{
    if (!seek(handle, offset, failure)) {
        return -1;
    }
    // A file locked by another program fails here, with the C runtime's reason.
    const int got = _read(descriptorOf(handle), buffer, chunkSize(size));
    if (got < 0) {
        failure = std::strerror(errno);
    }
    return got;
}

std::size_t writeAt(Handle handle, const unsigned char* buffer, std::size_t size, std::int64_t offset,
                    std::string& failure)
{
    if (!seek(handle, offset, failure)) {
        return 0;
    }
    std::size_t done = 0;
    while (done < size) {
        const int put = _write(descriptorOf(handle), buffer + done, chunkSize(size - done));
        if (put <= 0) {
            failure = std::strerror(put < 0 ? errno : ENOSPC);
            return done;
        }
        done += static_cast<std::size_t>(put);
    }
    return done;
}

// LockFileEx over every byte the file has or may get. Unlike a POSIX lock, Windows enforces it:
// other handles can neither lock nor write the file meanwhile. Released before the close (see
// close()), so that the next run need not wait for the system to clean up after the handle.
LockTry tryLockWhole(Handle handle, std::string& failure)
{
    const auto system = reinterpret_cast<HANDLE>(_get_osfhandle(descriptorOf(handle))); // NOLINT
    OVERLAPPED from{};
    if (::LockFileEx(system, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &from) != 0) {
        return LockTry::locked;
    }
    const DWORD error = ::GetLastError();
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) {
        return LockTry::heldElsewhere;
    }
    failure = std::strerror(errnoOf(error));
    return LockTry::failed;
}

bool failedWriteMayHaveReachedFile()
{
    // A write that fails part way (at a size limit, on a full disk) may have stored some bytes
    // and reports none of them.
    return true;
}

// Windows has neither a file-size limit per process nor a call that fills holes without
// writing: a write that runs out of room part way is left to the undo journal.
// A new entry reaches the volume with the file's own flush on Windows.
bool syncDirectory(const std::string& /*path*/, std::string& /*failure*/)
{
    return true;
}

bool reserveRange(Handle /*handle*/, std::uint64_t /*offset*/, std::uint64_t /*size*/, std::string& /*failure*/)
{
    return true;
}

bool sync(Handle handle, std::string& failure)
{
    // _commit flushes the system's buffers for the file to the disk (FlushFileBuffers).
    if (_commit(descriptorOf(handle)) != 0) {
        failure = std::strerror(errno);
        return false;
    }
    return true;
}

namespace {

// The flushes that startBackgroundSync() hands over: a few threads each take a duplicate of a written
// file's handle, flush the file to the storage (FlushFileBuffers) and close the duplicate, so
// that the flushes of a run overlap one another and the run's own work instead of following one
// after the other. At most kMostWaiting handles wait at a time; a new one waits for room.
class BackgroundFlushes {
public:
    static BackgroundFlushes& instance()
    {
        // Never destroyed: its threads may still wait on it while the process ends.
        static auto* const flushes = new BackgroundFlushes();
        return *flushes;
    }

    void add(HANDLE handle)
    {
        std::unique_lock lock(mutex_);
        if (threads_ == 0) {
            for (; threads_ < kThreads; ++threads_) {
                std::thread([this] { run(); }).detach();
            }
        }
        roomFreed_.wait(lock, [this] { return waiting_.size() < kMostWaiting; });
        waiting_.push_back(handle);
        ++unfinished_;
        workArrived_.notify_one();
    }

    void noteFailure(const std::string& failure)
    {
        std::lock_guard lock(mutex_);
        if (failure_.empty()) {
            failure_ = failure;
        }
    }

    bool waitForAll(std::string& failure)
    {
        std::unique_lock lock(mutex_);
        allDone_.wait(lock, [this] { return unfinished_ == 0; });
        if (failure_.empty()) {
            return true;
        }
        failure = std::exchange(failure_, std::string());
        return false;
    }

private:
    static constexpr std::size_t kThreads = 4;
    static constexpr std::size_t kMostWaiting = 64;

    void run()
    {
        for (;;) {
            HANDLE handle = nullptr;
            {
                std::unique_lock lock(mutex_);
                workArrived_.wait(lock, [this] { return !waiting_.empty(); });
                handle = waiting_.front();
                waiting_.pop_front();
                roomFreed_.notify_one();
            }
            const bool flushed = ::FlushFileBuffers(handle) != 0;
            const DWORD error = flushed ? ERROR_SUCCESS : ::GetLastError();
            ::CloseHandle(handle);
            std::lock_guard lock(mutex_);
            if (!flushed && failure_.empty()) {
                failure_ = std::strerror(errnoOf(error));
            }
            if (--unfinished_ == 0) {
                allDone_.notify_all();
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable workArrived_;
    std::condition_variable roomFreed_;
    std::condition_variable allDone_;
    std::deque<HANDLE> waiting_;
    std::size_t threads_ = 0;
    std::size_t unfinished_ = 0;
    std::string failure_; // the first flush that failed, in the system's words
};

} // namespace

// Windows has no call that flushes a whole volume for an ordinary user; a run that makes its
// files durable together has each one flushed in the background instead, and waits at its end.
void startBackgroundSync(Handle handle)
{
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the C runtime hands handles out as integers
    const auto system = reinterpret_cast<HANDLE>(_get_osfhandle(descriptorOf(handle)));
    HANDLE duplicate = nullptr;
    const HANDLE process = ::GetCurrentProcess();
    if (system == INVALID_HANDLE_VALUE
        || ::DuplicateHandle(process, system, process, &duplicate, 0, FALSE, DUPLICATE_SAME_ACCESS) == 0) {
        // No handle to hand over: flushed here and now instead, a failure kept for the wait.
        std::string failure;
        if (!sync(handle, failure)) {
            BackgroundFlushes::instance().noteFailure(failure);
        }
        return;
    }
    BackgroundFlushes::instance().add(duplicate);
}

bool startedSyncsMakeDurable()
{
    return true;
}

bool waitForStartedSyncs(std::string& failure)
{
    return BackgroundFlushes::instance().waitForAll(failure);
}

std::size_t openFileLimit()
{
    return SIZE_MAX; // handles are limited by memory only
}

bool canSyncFileSystem()
{
    return false;
}

bool syncFileSystem(const std::string& /*path*/, std::string& failure)
{
    failure = "not supported";
    return false;
}

bool close(Handle handle, std::string& failure)
{
    // A lock this handle holds goes at once; one it does not hold makes this fail harmlessly.
    OVERLAPPED from{};
    static_cast<void>(::UnlockFileEx(reinterpret_cast<HANDLE>(_get_osfhandle(descriptorOf(handle))), 0, MAXDWORD, // NOLINT
                                     MAXDWORD, &from));
    if (_close(descriptorOf(handle)) != 0) {
        failure = std::strerror(errno);
        return false;
    }
    return true;
}

namespace {

constexpr std::uint64_t kTicksPerSecond = 10000000U; // file times count 100-nanosecond ticks

// The volume serial number and file index tell one file from another; the size, the last write
// time and the change time tell a file from its earlier self.
FileState stateFrom(const BY_HANDLE_FILE_INFORMATION& info, std::uint64_t changeTicks)
{
    const std::uint64_t ticks = (std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32U)
        | info.ftLastWriteTime.dwLowDateTime;
    FileState state;
    state.device = info.dwVolumeSerialNumber;
    state.fileNumber = (std::uint64_t{info.nFileIndexHigh} << 32U) | info.nFileIndexLow;
    state.size = (std::uint64_t{info.nFileSizeHigh} << 32U) | info.nFileSizeLow;
    state.modifiedSeconds = static_cast<std::int64_t>(ticks / kTicksPerSecond);
    state.modifiedNanoseconds = static_cast<std::int64_t>(ticks % kTicksPerSecond * 100U);
    state.changedSeconds = static_cast<std::int64_t>(changeTicks / kTicksPerSecond);
    state.changedNanoseconds = static_cast<std::int64_t>(changeTicks % kTicksPerSecond * 100U);
    return state;
}

// The system's text for the calling thread's last error.
std::string lastErrorText()
{
    char text[256] = {};
    const DWORD length = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                          ::GetLastError(), 0, text, sizeof text, nullptr);
    std::string reason(text, length);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.')) {
        reason.pop_back();
    }
    return reason;
}

bool stateOfSystemHandle(HANDLE handle, FileState& state, std::string& failure)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileInformationByHandle(handle, &info) == 0) {
        failure = lastErrorText();
        return false;
    }
    // The change time, where the file system keeps one (NTFS does; FAT does not, and reads 0).
    FILE_BASIC_INFO basic{};
    std::uint64_t changeTicks = 0;
    if (::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) != 0) {
        changeTicks = static_cast<std::uint64_t>(basic.ChangeTime.QuadPart);
    }
    state = stateFrom(info, changeTicks);
    return true;
}

} // namespace

bool stateOf(Handle handle, FileState& state, std::string& failure)
{
    const std::intptr_t system = _get_osfhandle(descriptorOf(handle));
    if (system == -1) {
        failure = std::strerror(EBADF);
        return false;
    }
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the C runtime hands handles out as integers
    return stateOfSystemHandle(reinterpret_cast<HANDLE>(system), state, failure);
}

bool stateOf(const std::string& path, FileState& state, std::string& failure)
{
    // Opened for its attributes only, sharing everything, so no other program is disturbed.
    const HANDLE handle = ::CreateFileW(widePath(path).c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        failure = lastErrorText();
        return false;
    }
    const bool found = stateOfSystemHandle(handle, state, failure);
    ::CloseHandle(handle);
    return found;
}

bool standardInputState(FileState& state)
{
    const std::intptr_t system = _get_osfhandle(0);
    if (system == -1) {
        return false;
    }
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the C runtime hands handles out as integers
    const auto handle = reinterpret_cast<HANDLE>(system);
    if (::GetFileType(handle) != FILE_TYPE_DISK) {
        return false;
    }
    std::string failure;
    if (stateOfSystemHandle(handle, state, failure)) {
        return true;
    }
    // A handle the system could not describe whole (Wine's for a file a Unix parent opened) may
    // still tell which file it is: the file's id, and its volume's serial number, or 0 when that
    // is unknown.
    FILE_ID_INFO id{};
    if (::GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id) == 0) {
        return false;
    }
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    std::memcpy(&low, id.FileId.Identifier, sizeof low);
    std::memcpy(&high, id.FileId.Identifier + sizeof low, sizeof high);
    state = FileState{};
    state.device = id.VolumeSerialNumber;
    state.fileNumber = low ^ high; // the file index, in the low half on NTFS (the high half is 0)
    return true;
}

} // namespace pathmend::platform_file
