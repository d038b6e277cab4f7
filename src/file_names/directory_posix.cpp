// Directory search and letter-case resolution on a POSIX file system. Attribute bits are derived
// from each entry: directories carry the directory bit, dot-names are hidden, anything that is
// neither a regular file nor a directory is a system entry, and regular files carry the archive
// bit (plus read-only when the user may not write them). Symbolic links are followed.
#include "file_names/directory.h"

#include <algorithm>
#include <dirent.h>
#include <functional>
#include <span>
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

// The directory's entry names in byte order; nothing when it cannot be listed.
std::optional<std::vector<std::string>> sortedNames(const std::string& directory)
{
    DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
    if (dir == nullptr) {
        return std::nullopt;
    }
    std::vector<std::string> names;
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
std::optional<std::string> matchName(const std::string& directory, std::string_view name)
{
    if (entryExists(joinPath(directory, name))) {
        return std::string(name);
    }
    for (const std::string& candidate : sortedNames(directory).value_or(std::vector<std::string>{})) {
        if (asciiEqualIgnoringCase(candidate, name)) {
            return candidate;
        }
    }
    return std::nullopt;
}

// The subdirectories of `directory` whose names equal `name` without regard to ASCII case, in
// byte order. A directory that may be entered but not listed offers the name as given, when
// that is a directory.
std::vector<std::string> directoryVariants(const std::string& directory, std::string_view name)
{
    std::vector<std::string> variants;
    const std::optional<std::vector<std::string>> names = sortedNames(directory);
    if (!names) {
        if (isDirectory(joinPath(directory, name))) {
            variants.emplace_back(name);
        }
        return variants;
    }
    for (const std::string& candidate : *names) {
        if (asciiEqualIgnoringCase(candidate, name) && isDirectory(joinPath(directory, candidate))) {
            variants.push_back(candidate);
        }
    }
    return variants;
}

std::vector<std::string_view> components(std::string_view directoryPart)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start < directoryPart.size()) {
        std::size_t end = directoryPart.find('/', start);
        if (end == std::string_view::npos) {
            end = directoryPart.size();
        }
        if (end > start) {
            parts.push_back(directoryPart.substr(start, end - start));
        }
        start = end + 1;
    }
    return parts;
}

// Called with each existing directory the directory part names; returns true to end the walk.
using DirectoryVisit = std::function<bool(const std::string& directory)>;

bool walkFrom(const std::string& resolved, std::span<const std::string_view> rest, const DirectoryVisit& visit)
{
    if (rest.empty()) {
        return visit(resolved.empty() || resolved.back() == '/' ? resolved : resolved + '/');
    }
    const std::string_view component = rest.front();
    if (component == "." || component == "..") {
        return walkFrom(joinPath(resolved, component), rest.subspan(1), visit);
    }
    return std::ranges::any_of(directoryVariants(resolved, component), [&](const std::string& variant) {
        return walkFrom(joinPath(resolved, variant), rest.subspan(1), visit);
    });
}

// Walks every directory that the directory part names without regard to ASCII letter case:
// each component's variants in byte order, the later components tried under each in turn, so
// that a variant whose subtree holds nothing wanted gives way to the next one.
void walkDirectories(std::string_view directoryPart, const DirectoryVisit& visit)
{
    const std::vector<std::string_view> parts = components(directoryPart);
    walkFrom(directoryPart.starts_with('/') ? "/" : "", parts, visit);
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

    // The matching entries of every directory the case walk reaches, directory after directory.
    std::vector<DirectoryEntry> find(std::string_view pattern) override
    {
        const PathSplit split = splitAtLastComponent(pattern);
        const bool wildcard = split.last.find_first_of("*?") != std::string_view::npos;
        std::vector<DirectoryEntry> entries;
        walkDirectories(split.directory, [&](const std::string& directory) {
            for (std::string& name : sortedNames(directory).value_or(std::vector<std::string>{})) {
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
            return false;
        });
        return entries;
    }
};

} // namespace

DirectorySearch& platformDirectorySearch()
{
    static PosixDirectorySearch search;
    return search;
}

std::optional<std::string> resolveExistingPath(std::string_view path)
{
    if (path.empty()) {
        return std::nullopt;
    }
    const std::string whole(path);
    if (entryExists(whole)) {
        return whole;
    }
    const PathSplit split = splitAtLastComponent(path);
    std::optional<std::string> found;
    walkDirectories(split.directory, [&](const std::string& directory) {
        if (split.last.empty()) {
            found = directory;
        } else if (const std::optional<std::string> match = matchName(directory, split.last)) {
            found = joinPath(directory, *match);
        }
        return found.has_value();
    });
    return found;
}

std::string_view pathSeparators()
{
    return "/";
}

} // namespace pathmend
