// Raw file handles on Windows: the C runtime's descriptors (_open, _read, _write, _lseeki64,
// _close), always in binary mode. Only files on a disk are accepted.
#include "io/platform_file.h"

#include <cerrno>
#include <climits>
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
    case OpenWay::createNew:
        // The exclusive create: fopen's "x" letter is not known to every C runtime, which would
        // then truncate a file that appeared meanwhile.
        return _O_RDWR | _O_CREAT | _O_EXCL;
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
    const int fd = _open(path.c_str(), flagsFor(way) | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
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

std::int64_t write(Handle handle, const unsigned char* buffer, std::size_t size, std::string& failure)
{
    std::size_t done = 0;
    while (done < size) {
        const int put = _write(descriptorOf(handle), buffer + done, chunkSize(size - done));
        if (put < 0) {
            failure = std::strerror(errno);
            return -1;
        }
        if (put == 0) {
            failure = std::strerror(ENOSPC);
            return -1;
        }
        done += static_cast<std::size_t>(put);
    }
    return static_cast<std::int64_t>(done);
}

bool seek(Handle handle, std::int64_t offset)
{
    return _lseeki64(descriptorOf(handle), offset, SEEK_SET) == offset;
}

bool close(Handle handle, std::string& failure)
{
    if (_close(descriptorOf(handle)) != 0) {
        failure = std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace pathmend::platform_file
