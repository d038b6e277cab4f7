// Directory listing with entry kinds on POSIX: readdir(3) with the entry type it reports, and
// stat(2)/lstat(2) where that type is unknown or a link must be looked through.
#include "file_names/tree_listing.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace pathmend::tree_listing {

namespace {

Kind kindOf(const struct stat& info)
{
    if (S_ISREG(info.st_mode)) {
        return Kind::file;
    }
    return S_ISDIR(info.st_mode) ? Kind::directory : Kind::other;
}

std::string joined(const std::string& directory, const char* name)
{
    std::string path = directory;
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    return path.append(name);
}

// A link counts for what it leads to, but a link to a directory is not entered.
Kind kindThroughLink(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return Kind::other;
    }
    const Kind target = kindOf(info);
    return target == Kind::directory ? Kind::directoryLink : target;
}

Kind kindOfEntry(const std::string& directory, const dirent& entry)
{
    switch (entry.d_type) {
    case DT_REG:
        return Kind::file;
    case DT_DIR:
        return Kind::directory;
    case DT_LNK:
        return kindThroughLink(joined(directory, entry.d_name));
    case DT_UNKNOWN:
        break;
    default:
        return Kind::other;
    }
    const std::string path = joined(directory, entry.d_name);
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        return Kind::other;
    }
    return S_ISLNK(info.st_mode) ? kindThroughLink(path) : kindOf(info);
}

} // namespace

Kind kindAt(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return errno == ENOENT || errno == ENOTDIR ? Kind::missing : Kind::other;
    }
    return kindOf(info);
}

bool list(const std::string& directory, std::vector<Entry>& entries, std::string& failure)
{
    entries.clear();
    DIR* dir = ::opendir(directory.c_str());
    if (dir == nullptr) {
        failure = std::strerror(errno);
        return false;
    }
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) {
            continue;
        }
        entries.push_back({entry->d_name, kindOfEntry(directory, *entry)});
        errno = 0;
    }
    const int readError = errno;
    ::closedir(dir);
    if (readError != 0) {
        failure = std::strerror(readError);
        return false;
    }
    return true;
}

} // namespace pathmend::tree_listing
