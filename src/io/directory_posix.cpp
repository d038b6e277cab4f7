// Directory search and letter-case resolution on a POSIX file system. Attribute bits are derived
// from each entry: directories carry the directory bit, dot-names are hidden, anything that is
// neither a regular file nor a directory is a system entry, and regular files carry the archive
// bit (plus read-only when the user may not write them). Symbolic links are followed.
#include "io/directory.h"

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pathmend {

namespace {

std::string joinPath(const std::string& directory, std::string_view name)
{
    if (directory.empty() || directory.back() == '/') {
        return directory + std::string(name);
    }
    return directory + "/" + std::string(name);
}

std::vector<std::string> sortedNames(const std::string& directory)
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
    if (dir == nullptr) {
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

bool entryExists(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

bool isDirectory(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The entry of the directory that the name designates: the exact name when it exists, otherwise
// the first name equal to it without regard to ASCII case, in byte order.
std::optional<std::string> matchName(const std::string& directory, std::string_view name, bool wantDirectory)
{
    const std::string exact = joinPath(directory, name);
    if (wantDirectory ? isDirectory(exact) : entryExists(exact)) {
        return std::string(name);
    }
    for (const std::string& candidate : sortedNames(directory)) {
        if (asciiEqualIgnoringCase(candidate, name)
            && (!wantDirectory || isDirectory(joinPath(directory, candidate)))) {
            return candidate;
        }
    }
    return std::nullopt;
}

std::string resolveDirectoryOnly(std::string_view directoryPart)
{
    std::string resolved = directoryPart.starts_with('/') ? "/" : "";
    std::size_t start = 0;
    while (start < directoryPart.size()) {
        std::size_t end = directoryPart.find('/', start);
        if (end == std::string_view::npos) {
            end = directoryPart.size();
        }
        const std::string_view component = directoryPart.substr(start, end - start);
        start = end + 1;
        if (component.empty()) {
            continue;
        }
        if (component == "." || component == "..") {
            resolved = joinPath(resolved, component);
            continue;
        }
        const auto match = matchName(resolved, component, true);
        resolved = joinPath(resolved, match ? std::string_view(*match) : component);
    }
    if (!resolved.empty() && resolved.back() != '/') {
        resolved += '/';
    }
    return resolved;
}

unsigned attributesOf(const std::string& path, std::string_view name, const struct stat& info)
{
    unsigned bits = 0;
    if (S_ISDIR(info.st_mode)) {
        bits |= attribute::kDirectory;
    } else if (S_ISREG(info.st_mode)) {
        bits |= attribute::kArchive;
        if (::access(path.c_str(), W_OK) != 0) {
            bits |= attribute::kReadOnly;
        }
    } else {
        bits |= attribute::kSystem;
    }
    if (name.starts_with('.')) {
        bits |= attribute::kHidden;
    }
    return bits;
}

class PosixDirectorySearch final : public DirectorySearch {
public:
    std::optional<unsigned> attributesAt(const std::string& path) override
    {
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0) {
            return std::nullopt; // nothing there, or a dangling link, which names nothing
        }
        return attributesOf(path, splitAtLastComponent(path).last, info);
    }

    std::vector<DirectoryEntry> find(std::string_view pattern) override
    {
        const PathSplit split = splitAtLastComponent(pattern);
        const std::string directory = resolveDirectoryOnly(split.directory);
        const bool wildcard = split.last.find_first_of("*?") != std::string_view::npos;

        std::vector<DirectoryEntry> entries;
        for (std::string& name : sortedNames(directory)) {
            if (!(wildcard ? wildcardMatch(split.last, name) : asciiEqualIgnoringCase(split.last, name))) {
                continue;
            }
            std::string path = joinPath(directory, name);
            struct stat info {};
            if (::stat(path.c_str(), &info) != 0) {
                continue; // a dangling link names nothing
            }
            const unsigned bits = attributesOf(path, name, info);
            entries.push_back({std::move(name), bits, std::move(path)});
        }
        return entries;
    }
};

} // namespace

DirectorySearch& platformDirectorySearch()
{
    static PosixDirectorySearch search;
    return search;
}

std::string resolveDirectoryPart(std::string_view path)
{
    const PathSplit split = splitAtLastComponent(path);
    return resolveDirectoryOnly(split.directory).append(split.last);
}

std::optional<std::string> resolveExistingPath(std::string_view path)
{
    const PathSplit split = splitAtLastComponent(path);
    const std::string directory = resolveDirectoryOnly(split.directory);
    if (split.last.empty()) {
        return entryExists(directory) ? std::optional<std::string>(directory) : std::nullopt;
    }
    const auto match = matchName(directory, split.last, false);
    if (!match) {
        return std::nullopt;
    }
    return joinPath(directory, *match);
}

std::string_view pathSeparators()
{
    return "/";
}

} // namespace pathmend
