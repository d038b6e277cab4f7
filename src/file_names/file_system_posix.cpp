// The file system on POSIX: stat(2) and lstat(2) for a path, opendir(3) and readdir(3) for a
// directory, with the entry type readdir reports where it knows it. For a walk's compact listing
// on Linux: open(2), fstat(2) for the directory's identity, and getdents64(2) straight into the
// listing, the entries' numbers kept where the file system is known to list the files' own
// (fstatfs(2), once for each device); elsewhere the same through readdir(3), the numbers left out.
// A directory listed in a directory held open is opened relative to it with openat2(2), which
// refuses a mount point: on a file system of one device, its identity is then the listing's.
#include "file_names/file_system.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <mutex>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <unordered_map>
#if __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#endif
#endif

#include "file_names/path_text.h"

namespace pathmend {

const PathStyle& platformPaths()
{
    return kPosixPaths;
}

} // namespace pathmend

namespace pathmend::file_system {

namespace {

// A link's own mode, as lstat(2) gives it, is neither regular nor a directory and so comes out as
// other; a mode from stat(2) gives the target's kind.
Kind kindOf(mode_t mode)
{
    if (S_ISREG(mode)) {
        return Kind::file;
    }
    return S_ISDIR(mode) ? Kind::directory : Kind::other;
}

bool isDotName(std::string_view name)
{
    return !name.empty() && name.front() == '.';
}

// Judges only the text after the last slash, so "a/.git" is hidden and ".git/config" is not.
bool isHiddenPath(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return isDotName(slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1));
}

// For a followed link, info describes the target while path is still the link's, so the hidden
// mark comes from the link's own name.
Status statusFrom(const struct stat& info, bool isLink, const std::string& path)
{
    Status status;
    status.kind = kindOf(info.st_mode);
    status.isLink = isLink;
    status.hidden = isHiddenPath(path);
    // st_size of a directory or device is no content length, so it is reported as 0.
    status.size = S_ISREG(info.st_mode) ? static_cast<std::uint64_t>(info.st_size) : 0;
    status.identity = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
    return status;
}

Status missingBecause(int error)
{
    Status status;
    status.failure = std::strerror(error);
    return status;
}

// What a link in the directory leads to; missing when it dangles.
Kind kindThroughLink(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? kindOf(info.st_mode) : Kind::missing;
}

// Takes the type readdir(3) reports, which spares a system call for all but links and entries of
// unknown type.
Entry entryOf(const std::string& directory, const dirent& found)
{
    Entry entry{found.d_name, Kind::other, false, isDotName(found.d_name)};
    switch (found.d_type) {
    case DT_REG:
        entry.kind = Kind::file;
        return entry;
    case DT_DIR:
        entry.kind = Kind::directory;
        return entry;
    case DT_LNK:
        entry.isLink = true;
        entry.kind = kindThroughLink(joinPath(directory, entry.name));
        return entry;
    case DT_UNKNOWN:
        break;
    default:
        return entry;
    }
    // Some file systems report no type; lstat(2) then has to tell a link from its target before
    // the kind can be chosen.
    const std::string path = joinPath(directory, entry.name);
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        entry.kind = Kind::missing; // gone since it was listed
        return entry;
    }
    entry.isLink = S_ISLNK(info.st_mode);
    entry.kind = entry.isLink ? kindThroughLink(path) : kindOf(info.st_mode);
    return entry;
}

// What an entry of the directory open as `fd` is, links followed for the kind: false when it is
// gone since it was listed.
bool kindAt(int fd, const char* name, unsigned char type, Kind& kind, bool& isLink)
{
    isLink = type == DT_LNK;
    switch (type) {
    case DT_REG:
        kind = Kind::file;
        return true;
    case DT_DIR:
        kind = Kind::directory;
        return true;
    case DT_LNK:
    case DT_UNKNOWN:
        break;
    default:
        kind = Kind::other;
        return true;
    }
    struct stat info {};
    if (type == DT_UNKNOWN) {
        if (::fstatat(fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            return false;
        }
        isLink = S_ISLNK(info.st_mode);
        if (!isLink) {
            kind = kindOf(info.st_mode);
            return true;
        }
    }
    kind = ::fstatat(fd, name, &info, 0) == 0 ? kindOf(info.st_mode) : Kind::missing;
    return true;
}

// One entry as the directory gives it, judged by the filter before anything is looked up.
// False when the listing is full.
bool addEntry(int fd, const char* name, unsigned char type, std::uint64_t number, const ListingFilter& keep,
              CompactListing& listing)
{
    const std::string_view shown(name);
    if (shown == "." || shown == ".." || (!keep.dotNames && isDotName(shown)) || (type == DT_LNK && !keep.links)) {
        return true;
    }
    if (type == DT_REG && keep.fileWanted != nullptr && !keep.fileWanted(shown)) {
        return true;
    }
    Kind kind = Kind::other;
    bool isLink = false;
    if (!kindAt(fd, name, type, kind, isLink) || !keptBy(keep, shown, kind, isLink)) {
        return true;
    }
    return listing.add(shown, kind, isLink, number);
}

#ifdef __linux__
// The record getdents64(2) fills in.
struct LinuxDirent {
    std::uint64_t number;
    std::int64_t next;
    unsigned short length;
    unsigned char type;
    char name[1];
};

// Reads the directory open as `fd` into the listing; the reason when reading fails.
bool readEntries(int fd, const ListingFilter& keep, CompactListing& listing, std::string& failure)
{
    alignas(LinuxDirent) char buffer[32768];
    for (;;) {
        const long got = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
        if (got == 0) {
            return true;
        }
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            failure = std::strerror(errno);
            return false;
        }
        for (long at = 0; at < got;) {
            const auto* found = reinterpret_cast<const LinuxDirent*>(buffer + at);
            at += found->length;
            if (!addEntry(fd, found->name, found->type, found->number, keep, listing)) {
                failure = "too many entries";
                return false;
            }
        }
    }
}
#else
bool readEntries(int fd, const ListingFilter& keep, CompactListing& listing, std::string& failure)
{
    const int own = ::dup(fd);
    DIR* dir = own < 0 ? nullptr : ::fdopendir(own);
    if (dir == nullptr) {
        failure = std::strerror(errno);
        if (own >= 0) {
            ::close(own);
        }
        return false;
    }
    errno = 0;
    bool read = true;
    while (const dirent* found = ::readdir(dir)) {
        if (!addEntry(fd, found->d_name, found->d_type, static_cast<std::uint64_t>(found->d_ino), keep, listing)) {
            failure = "too many entries";
            read = false;
            break;
        }
        errno = 0;
    }
    if (read && errno != 0) {
        failure = std::strerror(errno);
        read = false;
    }
    ::closedir(dir);
    return read;
}
#endif

// What a walk may take a device's listings at their word for.
enum class ListedNumbers {
    notTrusted, // a listing's numbers may not be the files' own: each file is asked
    files,      // an entry's number is its file's, on the directory's device
    // ...and a directory that is no mount point is on its parent's device too: no file system
    // inside the device gives a directory a device of its own (as btrfs does a subvolume)
    filesAndDirectories,
};

#ifdef __linux__
// Whether the numbers a directory's listing gives its entries are the file numbers the files
// themselves report, so that the listing can stand in for a status call on each: true for the
// local file systems known to keep them the same; not for a layered or a network file system,
// where the listing may show another number than the file does. Asked once for each device;
// `fd` (a directory on the device) only when the device is not known yet, -1 for "do not ask".
ListedNumbers listedNumbersOn(int fd, dev_t device)
{
    static std::mutex guard;
    static std::unordered_map<dev_t, ListedNumbers> known;
    const std::lock_guard<std::mutex> lock(guard);
    if (const auto found = known.find(device); found != known.end()) {
        return found->second;
    }
    if (fd < 0) {
        return ListedNumbers::notTrusted;
    }
    struct statfs about {};
    ListedNumbers trust = ListedNumbers::notTrusted;
    if (::fstatfs(fd, &about) == 0) {
        switch (static_cast<unsigned long>(about.f_type)) {
        case 0xEF53UL:     // ext2, ext3, ext4
        case 0x58465342UL: // xfs
        case 0x01021994UL: // tmpfs
        case 0xF2F52010UL: // f2fs
            trust = ListedNumbers::filesAndDirectories;
            break;
        case 0x9123683EUL: // btrfs: a subvolume is a directory on a device of its own
        case 0x2FC12FC1UL: // zfs
            trust = ListedNumbers::files;
            break;
        default:
            break;
        }
    }
    known.emplace(device, trust);
    return trust;
}

// Opens the directory `name` in the directory open as `parent`, as a directory and no link,
// failing (EXDEV) where the name is a mount point; -1 where the system cannot (before Linux 5.6).
int openDirectoryBeside(int parent, const char* name)
{
#if defined(SYS_openat2) && __has_include(<linux/openat2.h>)
    open_how how{};
    how.flags = static_cast<std::uint64_t>(O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    how.resolve = RESOLVE_NO_XDEV | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    for (;;) {
        const long fd = ::syscall(SYS_openat2, parent, name, &how, sizeof how);
        if (fd >= 0 || errno != EINTR) {
            return static_cast<int>(fd);
        }
    }
#else
    static_cast<void>(parent);
    static_cast<void>(name);
    errno = ENOSYS;
    return -1;
#endif
}
#else
ListedNumbers listedNumbersOn(int /*fd*/, dev_t /*device*/)
{
    return ListedNumbers::notTrusted;
}

int openDirectoryBeside(int /*parent*/, const char* /*name*/)
{
    errno = ENOSYS;
    return -1;
}
#endif

class DiskFileSystem final : public FileSystem {
public:
    Status status(const std::string& path, Links links) override
    {
        return statusBy(path, links, [&path](struct stat& info, bool follow) {
            return (follow ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info)) == 0;
        });
    }

    std::int64_t holdDirectory(const std::string& path) override
    {
        return ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    }

    void releaseDirectory(std::int64_t held) override
    {
        if (held >= 0) {
            ::close(static_cast<int>(held));
        }
    }

    Status statusBelow(std::int64_t held, std::string_view below, const std::string& path, Links links) override
    {
        // An absolute path is no path below the directory.
        if (held < 0 || below.empty() || below.front() == '/') {
            return status(path, links);
        }
        const std::string relative(below);
        return statusBy(path, links, [held, &relative](struct stat& info, bool follow) {
            return ::fstatat(static_cast<int>(held), relative.c_str(), &info, follow ? 0 : AT_SYMLINK_NOFOLLOW) == 0;
        });
    }

    bool list(const std::string& directory, std::vector<Entry>& entries, std::string& failure) override
    {
        entries.clear();
        DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
        if (dir == nullptr) {
            failure = std::strerror(errno);
            return false;
        }
        // readdir(3) returns null both at the end and on an error, and leaves errno alone at the
        // end, so errno has to be 0 before each call.
        errno = 0;
        while (const dirent* found = ::readdir(dir)) {
            if (std::strcmp(found->d_name, ".") != 0 && std::strcmp(found->d_name, "..") != 0) {
                entries.push_back(entryOf(directory, *found));
            }
            // entryOf may have left errno set, for instance by a dangling link, which would pass
            // for a read error.
            errno = 0;
        }
        // Saved first, since closedir(3) may change errno.
        const int readError = errno;
        ::closedir(dir);
        if (readError != 0) {
            entries.clear();
            failure = std::strerror(readError);
            return false;
        }
        sortByName(entries);
        return true;
    }

    bool listCompact(const std::string& directory, const ListingFilter& keep, CompactListing& listing,
                     std::string& failure) override
    {
        listing.clear();
        const int fd = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) {
            failure = std::strerror(errno);
            return false;
        }
        struct stat info {};
        if (::fstat(fd, &info) != 0) {
            failure = std::strerror(errno);
            ::close(fd);
            return false;
        }
        const Identity itself{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
        return listOpened(fd, itself, listedNumbersOn(fd, info.st_dev) != ListedNumbers::notTrusted, keep, listing,
                          failure);
    }

    bool listCompactIn(const EntryPlace& place, const Identity& listed, const std::string& path,
                       const ListingFilter& keep, CompactListing& listing, std::string& failure) override
    {
        const auto device = static_cast<dev_t>(listed.device);
        if (place.directory < 0 || listed == Identity{}
            || listedNumbersOn(-1, device) != ListedNumbers::filesAndDirectories) {
            return listCompact(path, keep, listing, failure);
        }
        const std::string name(place.name);
        const int fd = openDirectoryBeside(static_cast<int>(place.directory), name.c_str());
        if (fd < 0) {
            // A mount point, a link or anything else put there since the listing, a system
            // without the call: the way any directory is listed tells what it is.
            return listCompact(path, keep, listing, failure);
        }
        listing.clear();
        return listOpened(fd, listed, true, keep, listing, failure);
    }

    void release(CompactListing& listing) override
    {
        if (listing.held >= 0) {
            ::close(static_cast<int>(listing.held));
            listing.held = -1;
        }
    }

private:
    // The status of `path` from `look(info, follow)`, a status call that follows a link or not.
    template <typename Look>
    static Status statusBy(const std::string& path, Links links, const Look& look)
    {
        struct stat info {};
        if (!look(info, false)) {
            return missingBecause(errno);
        }
        if (!S_ISLNK(info.st_mode)) {
            return statusFrom(info, false, path);
        }
        if (links == Links::noFollow) {
            Status link = statusFrom(info, true, path);
            link.kind = Kind::other;
            link.size = 0;
            return link;
        }
        struct stat target {};
        if (!look(target, true)) {
            Status dangling = missingBecause(errno);
            dangling.isLink = true;
            return dangling;
        }
        return statusFrom(target, true, path);
    }

    // Reads the directory open as `fd`, whose identity is `itself`, and closes it unless the
    // listing keeps it open.
    static bool listOpened(int fd, const Identity& itself, bool numbersTrusted, const ListingFilter& keep,
                           CompactListing& listing, std::string& failure)
    {
        const bool read = readEntries(fd, keep, listing, failure);
        if (read && !numbersTrusted) {
            listing.forgetNumbers();
        }
        if (read && listing.keepOpen) {
            listing.held = fd;
        } else {
            ::close(fd);
        }
        if (!read) {
            listing.clear();
            return false;
        }
        listing.directory = itself;
        listing.sortByName();
        return true;
    }
};

} // namespace

FileSystem& disk()
{
    static DiskFileSystem fileSystem;
    return fileSystem;
}

} // namespace pathmend::file_system
