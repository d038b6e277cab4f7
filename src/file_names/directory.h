// The file system as the presence test and the model file's open see it: a direct look-up of one
// path, a directory search that lists the entries matching a pattern together with their
// attribute bits, and names resolved without regard to ASCII letter case, component by component.
//
// What a platform provides (directory_posix.cpp on POSIX):
//  - DirectorySearch::attributesAt: the bits of the entry at exactly the given path, found without
//    listing its directory (a stat), so that it works in a directory that may be entered but not
//    listed;
//  - DirectorySearch::find: the entries whose names match the last component of a pattern, where
//    "*" and "?" are wildcards and letters compare without regard to ASCII case, in the order
//    the platform lists them (byte order on POSIX), in every directory that the directory
//    components name without regard to case (each component's variants in byte order);
//  - platformDirectorySearch and resolveExistingPath.
// On a file system that itself ignores letter case, the plain look-ups already resolve case and
// the component-by-component walk is not needed: resolveExistingPath can answer with the path as
// given when an entry is there.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pathmend {

// Attribute bits reported for each directory entry.
namespace attribute {
inline constexpr unsigned kReadOnly = 1;
inline constexpr unsigned kHidden = 2;
inline constexpr unsigned kSystem = 4;
inline constexpr unsigned kVolumeLabel = 8;
inline constexpr unsigned kDirectory = 16;
inline constexpr unsigned kArchive = 32;
} // namespace attribute

struct DirectoryEntry {
    std::string name; // the entry's own name, without the directory part
    unsigned attributes = 0;
    std::string path; // the directory part as resolved, followed by the name
};

class DirectorySearch {
public:
    virtual ~DirectorySearch() = default;
    // The attribute bits of the entry at exactly this path (links followed), or nothing when no
    // entry is there. Never lists a directory.
    virtual std::optional<unsigned> attributesAt(const std::string& path) = 0;
    // The entries that a directory search for the pattern finds, in search order.
    virtual std::vector<DirectoryEntry> find(std::string_view pattern) = 0;
    // False for a name that must not be searched as a pattern even when it holds a wildcard
    // (on Windows: a name the ANSI code page cannot hold, whose "?" may stand for a lost letter).
    virtual bool mayBePattern(std::string_view name) { return !name.empty(); }
};

DirectorySearch& platformDirectorySearch();

// The path of the existing entry that the given path names: the path itself when an entry is
// there, otherwise the first found by the letter-case walk (every case variant of each directory
// component in byte order, then the exact last name or its first variant); nothing when no entry
// of that name exists in any letter case.
std::optional<std::string> resolveExistingPath(std::string_view path);

// The characters that end a directory component on this platform: "/" on POSIX; "/", "\\" and
// the drive's ":" on Windows (so that the "?" of a "\\\\?\\" path is no wildcard).
std::string_view pathSeparators();

// A path cut after its last separator: the directory part, that separator included (empty when
// there is none), and the last component.
struct PathSplit {
    std::string_view directory;
    std::string_view last;
};
PathSplit splitAtLastComponent(std::string_view path, std::string_view separators = pathSeparators());

// True when the last component of the path holds a wildcard character.
bool lastComponentHasWildcard(std::string_view path);

// Pure helpers shared by the platform files.
std::string asciiLowered(std::string_view text);
bool asciiEqualIgnoringCase(std::string_view a, std::string_view b);
bool wildcardMatch(std::string_view pattern, std::string_view name);

} // namespace pathmend
