// Names resolved without regard to ASCII letter case, component by component, on a file system
// that keeps case: "Models/Tank/SKIN.pcx" finds "models/tank/skin.pcx". Every letter-case variant
// of each directory component is tried in byte order, the later components under each in turn,
// so that a variant whose subtree holds nothing wanted gives way to the next one.
//
// The walk remembers each (directory identity, rest of the path) it has tried, so a directory
// reached again under another name (links such as "a -> ." and "A -> .", or hard-linked
// directories) is not searched again: the work grows with the entries looked at, never
// exponentially with the depth of the name.
//
// On a file system that finds names in any letter case itself (PathStyle::namesIgnoreCase), the
// directory part is taken as it is and only the last component is looked for.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "file_names/file_system.h"
#include "file_names/path_text.h"

namespace pathmend {

// How the last component picks its candidates in each directory the walk reaches.
enum class LastComponent {
    exactFirst, // the exact name when it is there, then the others equal to it ignoring case, in byte order
    byteOrder,  // every name equal to it ignoring case, in byte order
    pattern,    // every name its wildcards match (ASCII letter case folded), in byte order
};

// Decides on a candidate: its whole path and its directory entry (links followed for the kind).
using AcceptEntry = std::function<bool(const std::string& path, const file_system::Entry& entry)>;

// The path of the first candidate `accept` takes, or nothing. The directory part's "." and ".."
// and its root are kept as written; an empty last component stands for the directory itself.
std::optional<std::string> findIgnoringLetterCase(file_system::FileSystem& files, std::string_view path,
                                                  LastComponent last, const AcceptEntry& accept,
                                                  const PathStyle& style = platformPaths());
// The same below a directory taken as it is: `relative` is resolved inside `directory`.
std::optional<std::string> findIgnoringLetterCaseBelow(file_system::FileSystem& files, const std::string& directory,
                                                       std::string_view relative, LastComponent last,
                                                       const AcceptEntry& accept,
                                                       const PathStyle& style = platformPaths());

// The same search in two steps, for a caller that looks for many names in the same directories:
// the directories that the directory path `relative` names below `directory` (letter case
// ignored, "." and ".." kept), in the order the search above tries them, and the first candidate
// for a last component in one of them. Looking into each directory of the first step in turn
// with the second finds what findIgnoringLetterCaseBelow finds.
std::vector<std::string> directoriesIgnoringLetterCase(file_system::FileSystem& files, const std::string& directory,
                                                       std::string_view relative,
                                                       const PathStyle& style = platformPaths());
std::optional<std::string> findInDirectoryIgnoringLetterCase(file_system::FileSystem& files,
                                                             const std::string& directory, std::string_view name,
                                                             LastComponent last, const AcceptEntry& accept,
                                                             const PathStyle& style = platformPaths());

// The path of the existing entry that the given path names: the path itself when an entry is
// there, otherwise the first entry of any kind that the letter-case walk finds (exact last name
// first in each directory).
std::optional<std::string> resolveExistingPath(file_system::FileSystem& files, std::string_view path,
                                               const PathStyle& style = platformPaths());

} // namespace pathmend
