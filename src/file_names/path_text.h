// Paths as text: joining a directory and a name, cutting off the last component, the extension of
// the last component, and the root a path starts from ("/", "C:\", "\\server\share\", or a
// "\\?\" long path's whole prefix), which is never split or resolved. Pure functions; the
// platform's own rules come in as a PathStyle.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pathmend {

struct PathStyle {
    char separator;              // the platform's own separator
    std::string_view separators; // every character that ends a component
    bool driveLetters;           // "C:" and "\\server\share" roots, "\\?\" long paths
    bool namesIgnoreCase;        // the file system itself finds a name in any letter case
};

inline constexpr PathStyle kPosixPaths{'/', "/", false, false};
inline constexpr PathStyle kWindowsPaths{'\\', "/\\", true, true};

// The style of the platform the program runs on.
const PathStyle& platformPaths();

// The separator that goes after the directory: on POSIX "/"; on Windows "\\" when the directory
// is written with "\\" (a "\\?\\" long path must be, since it takes no "/"), otherwise "/", so
// that a path keeps the separator it was typed with.
char separatorAfter(std::string_view directory, const PathStyle& style = platformPaths());

// The directory and the name with one separator between them (separatorAfter); none is added
// after an empty directory, a bare drive ("C:") or one that already ends in a separator.
std::string joinPath(std::string_view directory, std::string_view name, const PathStyle& style = platformPaths());

// The path with each of the style's separators written as `separator` ("a/b\\c" is "a\\b\\c"
// with "\\" on Windows; on POSIX, where "\\" is no separator, nothing changes).
std::string withSeparator(std::string_view path, char separator, const PathStyle& style = platformPaths());

// The root the path starts from, as a prefix of it: "/" (POSIX), "C:\", "C:", "\", "\\server\share\",
// "\\?\C:\", "\\?\UNC\server\share\", "\\.\device\" (Windows); empty for a relative path.
std::string_view pathRoot(std::string_view path, const PathStyle& style = platformPaths());

// A path cut after its last separator: the directory part with that separator (empty when there
// is none), and the last component. A root is never cut: "\\?\C:\x" gives "\\?\C:\" and "x".
struct PathSplit {
    std::string_view directory;
    std::string_view last;
};
PathSplit splitLastComponent(std::string_view path, const PathStyle& style = platformPaths());

// The components after the root, empty ones (doubled separators) left out.
std::vector<std::string_view> pathComponents(std::string_view path, const PathStyle& style = platformPaths());

// The extension of the last component, its dot included, or empty. Both "/" and "\" end a
// component here, whatever the platform, since stored names are written with either:
// "tex.v2\skin" has none.
std::string_view extensionOf(std::string_view name);

// The name with the extension of its last component replaced (or added).
std::string withExtension(std::string_view name, std::string_view extension);

} // namespace pathmend
