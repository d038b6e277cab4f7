// Directory search on Windows: the wide API's FindFirstFileExW and FindNextFileW, which report each
// entry with the file system's own attribute bits, in the file system's order; names in UTF-8. The file
// system ignores letter case itself, so names need no resolving here.
#include "file_names/directory.h"

#include <windows.h>

#include "file_names/wide_path_win32.h"

namespace pathmend {

namespace {

// The C runtime reports a file with no other attribute as 0, not as FILE_ATTRIBUTE_NORMAL (128);
// the direct look-up does the same, so both agree on which entries are plain files.
unsigned attributeBits(DWORD attributes)
{
    return attributes == FILE_ATTRIBUTE_NORMAL ? 0U : static_cast<unsigned>(attributes);
}

class Win32DirectorySearch final : public DirectorySearch {
public:
    std::optional<unsigned> attributesAt(const std::string& path) override
    {
        const DWORD attributes = ::GetFileAttributesW(widePath(path).c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            return std::nullopt;
        }
        return attributeBits(attributes);
    }

    bool mayBePattern(std::string_view name) override { return !name.empty() && fitsAnsiCodePage(name); }

    std::vector<DirectoryEntry> find(std::string_view pattern) override
    {
        std::vector<DirectoryEntry> entries;
        const std::string directory(splitAtLastComponent(pattern).directory);
        WIN32_FIND_DATAW found{};
        const HANDLE search = ::FindFirstFileExW(widePath(pattern).c_str(), FindExInfoBasic, &found,
                                                 FindExSearchNameMatch, nullptr, 0);
        if (search == INVALID_HANDLE_VALUE) {
            return entries;
        }
        do {
            const std::string name = utf8FromWide(found.cFileName);
            entries.push_back({name, attributeBits(found.dwFileAttributes), directory + name});
        } while (::FindNextFileW(search, &found) != 0);
        ::FindClose(search);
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
    if (::GetFileAttributesW(widePath(whole).c_str()) == INVALID_FILE_ATTRIBUTES) {
        return std::nullopt;
    }
    return whole;
}

std::string_view pathSeparators()
{
    return "/\\:";
}

} // namespace pathmend
