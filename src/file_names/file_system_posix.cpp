// The file system on POSIX: stat(2) and lstat(2) for a path, opendir(3) and readdir(3) for a
// directory, with the entry type readdir reports where it knows it.
#include "file_names/file_system.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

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

class DiskFileSystem final : public FileSystem {
public:
    Status status(const std::string& path, Links links) override
    {
        // lstat(2) goes first because stat(2) follows links and could not tell that the path is
        // one.
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) {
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
        if (::stat(path.c_str(), &target) != 0) {
            // A dangling link is missing like an absent name, but isLink is set to tell the two
            // apart.
            Status dangling = missingBecause(errno);
            dangling.isLink = true;
            return dangling;
        }
        return statusFrom(target, true, path);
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
};

} // namespace

FileSystem& disk()
{
    static DiskFileSystem fileSystem;
    return fileSystem;
}

} // namespace pathmend::file_system
