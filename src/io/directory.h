// The file system as the presence test and the model file's open see it: names resolve without
// regard to ASCII letter case, component by component, and a directory search lists the entries
// that match a pattern together with their attribute bits.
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
    std::string name;
    unsigned attributes = 0;
};

// Lists the entries that a directory search for the pattern finds, in search order.
class DirectorySearch {
public:
    virtual ~DirectorySearch() = default;
    virtual std::vector<DirectoryEntry> find(std::string_view pattern) = 0;
};

DirectorySearch& platformDirectorySearch();

// The path of the existing entry that the given path names, letter case resolved; nothing when
// no entry of that name exists in any letter case.
std::optional<std::string> resolveExistingPath(std::string_view path);

// The path with its directory components resolved (the last component kept as given), for
// creating a new file in an existing directory.
std::string resolveDirectoryPart(std::string_view path);

// True when the last component of the path holds a wildcard character.
bool lastComponentHasWildcard(std::string_view path);

// Pure helpers shared by the platform files.
bool asciiEqualIgnoringCase(std::string_view a, std::string_view b);
bool wildcardMatch(std::string_view pattern, std::string_view name);

} // namespace pathmend
