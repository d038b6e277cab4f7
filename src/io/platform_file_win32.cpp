// Raw file handles on Windows: the C runtime's descriptors (_open, _read, _write, _lseeki64,
// _close), always in binary mode. Only files on a disk are accepted.
#include "io/platform_file.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

namespace pathmend::platform_file {

namespace {

int descriptorOf(Handle handle)
{
    return static_cast<int>(handle.number);
}

int flagsFor(OpenWay way)
{
    switch (way) {
    case OpenWay::readWriteExisting:
        return _O_RDWR;
    case OpenWay::readOnlyExisting:
        return _O_RDONLY;
    }
    return _O_RDONLY;
}

bool isDirectory(const std::string& path)
{
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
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

Handle open(const std::string& path, OpenWay way, std::string& failure)
{
    const int fd = _open(path.c_str(), flagsFor(way) | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) {
        // Windows refuses to open a directory as a file with "access denied"; say what it is.
        failure = std::strerror(errno == EACCES && isDirectory(path) ? EISDIR : errno);
        return kNoHandle;
    }
    if (!isDiskFile(fd)) {
        failure = std::strerror(ENODEV);
        _close(fd);
        return kNoHandle;
    }
    return Handle{fd};
}

std::int64_t read(Handle handle, unsigned char* buffer, std::size_t size)
{
    return _read(descriptorOf(handle), buffer, chunkSize(size));
}

std::size_t write(Handle handle, const unsigned char* buffer, std::size_t size, std::string& failure)
{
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

bool seek(Handle handle, std::int64_t offset, std::string& failure)
{
    const std::int64_t reached = _lseeki64(descriptorOf(handle), offset, SEEK_SET);
    if (reached < 0) {
        failure = std::strerror(errno);
    }
    return reached == offset;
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

bool close(Handle handle, std::string& failure)
{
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
    const HANDLE handle = ::CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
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
    std::string failure;
    return ::GetFileType(handle) == FILE_TYPE_DISK && stateOfSystemHandle(handle, state, failure);
}

} // namespace pathmend::platform_file
