// Directory search on Windows: the C runtime's _findfirst, _findnext and _findclose, which report
// each entry with the file system's own attribute bits, in the file system's order. The file
// system ignores letter case itself, so names need no resolving here.
#include "io/directory.h"

#include <io.h>
#include <windows.h>

namespace pathmend {

namespace {

// The C runtime reports a file with no other attribute as 0, not as FILE_ATTRIBUTE_NORMAL (128);
// the direct look-up does the same, so both agree on what passes a mask.
unsigned attributeBits(DWORD attributes)
{
    return attributes == FILE_ATTRIBUTE_NORMAL ? 0U : static_cast<unsigned>(attributes);
}

std::string directoryPartOf(std::string_view pattern)
{
    const std::size_t separator = pattern.find_last_of("/\\:");
    return separator == std::string_view::npos ? std::string() : std::string(pattern.substr(0, separator + 1));
}

class Win32DirectorySearch final : public DirectorySearch {
public:
    std::optional<unsigned> attributesAt(const std::string& path) override
    {
        const DWORD attributes = ::GetFileAttributesA(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            return std::nullopt;
        }
        return attributeBits(attributes);
    }

    std::vector<DirectoryEntry> find(std::string_view pattern) override
    {
        std::vector<DirectoryEntry> entries;
        const std::string query(pattern);
        const std::string directory = directoryPartOf(pattern);
        __finddata64_t found{};
        const intptr_t search = _findfirst64(query.c_str(), &found);
        if (search == -1) {
            return entries;
        }
        do {
            entries.push_back({found.name, attributeBits(found.attrib), directory + found.name});
        } while (_findnext64(search, &found) == 0);
        _findclose(search);
        return entries;
    }
};

} // namespace

DirectorySearch& platformDirectorySearch()
{
    static Win32DirectorySearch search;
    return search;
}

std::optional<std::string> resolveExistingPath(std::string_view path)
{
    // A wildcard names no single entry (no Windows file name holds one).
    if (path.empty() || lastComponentHasWildcard(path)) {
        return std::nullopt;
    }
    std::string whole(path);
    if (::GetFileAttributesA(whole.c_str()) == INVALID_FILE_ATTRIBUTES) {
        return std::nullopt;
    }
    return whole;
}

} // namespace pathmend
