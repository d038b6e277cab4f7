// Directory listing with entry kinds on Windows: FindFirstFileExW/FindNextFileW on the long form of
// the path, whose attributes tell a directory and a reparse point (a symbolic link or junction)
// apart; names in UTF-8.
#include "file_names/tree_listing.h"

#include <windows.h>

#include "file_names/wide_path_win32.h"

namespace pathmend::tree_listing {

namespace {

// The reparse bit matters only on a directory; a link to a file counts as a plain file.
Kind kindOf(DWORD attributes)
{
    const bool isDirectory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const bool isLink = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (isDirectory) {
        return isLink ? Kind::directoryLink : Kind::directory;
    }
    return (attributes & FILE_ATTRIBUTE_DEVICE) != 0 ? Kind::other : Kind::file;
}

std::string systemMessage(DWORD code)
{
    wchar_t* text = nullptr;
    // With the allocate flag the system makes the buffer and writes its address into text, hence
    // the cast and the LocalFree below.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
        reinterpret_cast<wchar_t*>(&text), 0, nullptr); // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
    std::string message = length > 0 && text != nullptr ? utf8FromWide(std::wstring_view(text, length))
                                                        : "error " + std::to_string(code);
    ::LocalFree(text);
    // System messages tend to end in a full stop and a line break: "Access is denied.\r\n" becomes
    // "Access is denied".
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.')) {
        message.pop_back();
    }
    return message;
}

} // namespace

Kind kindAt(const std::string& path)
{
    const DWORD attributes = ::GetFileAttributesW(widePath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        // Only these two codes mean that nothing is there; a refusal such as access denied gives
        // other.
        const DWORD error = ::GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Kind::missing : Kind::other;
    }
    // A path given by the user counts for what it leads to.
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? Kind::directory : kindOf(attributes);
}

bool list(const std::string& directory, std::vector<Entry>& entries, std::string& failure)
{
    entries.clear();
    std::string pattern = directory;
    if (!pattern.empty() && pattern.back() != '/' && pattern.back() != '\\') {
        pattern += '\\';
    }
    pattern += '*';
    WIN32_FIND_DATAW found{};
    const HANDLE search =
        ::FindFirstFileExW(widePath(pattern).c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        // A drive root without entries has no "." or ".." to match either, so this is an empty
        // listing, not a failure.
        if (error == ERROR_FILE_NOT_FOUND) {
            return true;
        }
        failure = systemMessage(error);
        return false;
    }
    do {
        const std::string name = utf8FromWide(found.cFileName);
        if (name != "." && name != "..") {
            entries.push_back({name, kindOf(found.dwFileAttributes)});
        }
    } while (::FindNextFileW(search, &found) != 0);
    // Taken before FindClose, which may set a code of its own. On a failure partway, entries keeps
    // the names gathered so far.
    const DWORD error = ::GetLastError();
    ::FindClose(search);
    if (error != ERROR_NO_MORE_FILES) {
        failure = systemMessage(error);
        return false;
    }
    return true;
}

} // namespace pathmend::tree_listing
