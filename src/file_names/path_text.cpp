// Path text rules, written once for every platform's style.
#include "file_names/path_text.h"

#include <algorithm>

namespace pathmend {

namespace {

bool isSeparator(char c, const PathStyle& style)
{
    // A comparison for each separator: the styles have one or two, and a general search for
    // each character of a path costs more than the rest of the path's handling.
    return std::ranges::any_of(style.separators, [c](char separator) { return c == separator; });
}

bool isLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The length of the prefix up to and including the separator after `components` more
// components from `from` (or the whole path when it ends first).
std::size_t afterComponents(std::string_view path, std::size_t from, int components, const PathStyle& style)
{
    std::size_t at = from;
    for (int i = 0; i < components; ++i) {
        while (at < path.size() && !isSeparator(path[at], style)) {
            ++at;
        }
        if (at < path.size()) {
            ++at;
        }
    }
    return at;
}

// Tests the longer prefixes first: as a plain share, "\\?\C:\x" would be read as server "?" and
// share "C:". A path with no root gives 0.
std::size_t windowsRootLength(std::string_view path, const PathStyle& style)
{
    const auto separatorAt = [&](std::size_t i) { return i < path.size() && isSeparator(path[i], style); };
    if (path.size() >= 4 && separatorAt(0) && separatorAt(1) && (path[2] == '?' || path[2] == '.') && separatorAt(3)) {
        // "\\?\" and "\\.\" take the path as it is: the drive ("C:\"), "UNC\server\share\", or
        // a device or volume name up to its separator.
        const std::string_view rest = path.substr(4);
        if (rest.size() >= 2 && isLetter(rest[0]) && rest[1] == ':') {
            return 4 + (rest.size() >= 3 && isSeparator(rest[2], style) ? 3 : 2);
        }
        if (rest.size() >= 4 && (rest.substr(0, 3) == "UNC" || rest.substr(0, 3) == "unc") && isSeparator(rest[3], style)) {
            // 8 skips the 4-character prefix and "UNC\", leaving the server and the share to
            // count.
            return afterComponents(path, 8, 2, style);
        }
        return afterComponents(path, 4, 1, style);
    }
    // For "\\server\share\x" the count starts at 2, passes "server\" to reach 9 and "share\" to
    // reach 15.
    if (separatorAt(0) && separatorAt(1)) {
        return afterComponents(path, 2, 2, style); // "\\server\share\"
    }
    if (path.size() >= 2 && isLetter(path[0]) && path[1] == ':') {
        // "C:x" has only "C:" as its root, since it is relative to the drive's current directory.
        return separatorAt(2) ? 3 : 2;
    }
    return separatorAt(0) ? 1 : 0;
}

} // namespace

// With drive letters, a directory that already holds the style's separator gets it again and one
// without gets '/', so "a/b" is continued as it was written.
char separatorAfter(std::string_view directory, const PathStyle& style)
{
    if (!style.driveLetters) {
        return style.separator;
    }
    return directory.find(style.separator) != std::string_view::npos ? style.separator : '/';
}

std::string joinPath(std::string_view directory, std::string_view name, const PathStyle& style)
{
    std::string path(directory);
    // No separator is added after an empty directory, which would make a relative name absolute,
    // or after a bare "C:", since "C:x" and "C:\x" are different places.
    if (!path.empty() && !isSeparator(path.back(), style)
        && !(style.driveLetters && path.size() == 2 && isLetter(path[0]) && path[1] == ':')) {
        path += separatorAfter(directory, style);
    }
    return path.append(name);
}

std::string withSeparator(std::string_view path, char separator, const PathStyle& style)
{
    std::string written(path);
    for (char& c : written) {
        if (isSeparator(c, style)) {
            c = separator;
        }
    }
    return written;
}

std::string_view pathRoot(std::string_view path, const PathStyle& style)
{
    if (style.driveLetters) {
        return path.substr(0, windowsRootLength(path, style));
    }
    std::size_t length = 0;
    while (length < path.size() && isSeparator(path[length], style)) {
        ++length;
    }
    return path.substr(0, length);
}

// Both parts are views into path and together make up all of it: "a/b.c" splits into "a/" and
// "b.c", "a/" into "a/" and an empty name. The cut stops at the root, so with drive letters "C:x"
// gives "C:" and "x".
PathSplit splitLastComponent(std::string_view path, const PathStyle& style)
{
    const std::size_t root = pathRoot(path, style).size();
    std::size_t cut = path.size();
    while (cut > root && !isSeparator(path[cut - 1], style)) {
        --cut;
    }
    return {path.substr(0, cut), path.substr(cut)};
}

// Runs of separators and a trailing one add no empty parts: "/a//b/" gives "a" and "b". Parts "."
// and ".." are kept.
std::vector<std::string_view> pathComponents(std::string_view path, const PathStyle& style)
{
    std::vector<std::string_view> parts;
    std::size_t start = pathRoot(path, style).size();
    while (start < path.size()) {
        std::size_t end = start;
        while (end < path.size() && !isSeparator(path[end], style)) {
            ++end;
        }
        if (end > start) {
            parts.push_back(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return parts;
}

std::string_view extensionOf(std::string_view name)
{
    // From the end back to the last dot, unless a separator comes first.
    for (std::size_t at = name.size(); at > 0; --at) {
        const char c = name[at - 1];
        if (c == '.') {
            return name.substr(at - 1);
        }
        if (c == '/' || c == '\\') {
            break;
        }
    }
    return {};
}

// The new extension brings its own dot: "a.tga" with ".pcx" becomes "a.pcx", and a name without an
// extension just gains it.
std::string withExtension(std::string_view name, std::string_view extension)
{
    const std::string_view own = extensionOf(name);
    return std::string(name.substr(0, name.size() - own.size())).append(extension);
}

} // namespace pathmend
