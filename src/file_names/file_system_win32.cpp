// The file system on Windows: GetFileAttributesExW for a path, CreateFileW with
// GetFileInformationByHandle for its identity (and for what a link leads to), FindFirstFileExW and
// FindNextFileW for a directory; names in UTF-8, every path in its long form.
#include "file_names/file_system.h"

#include <windows.h>

#include "file_names/path_text.h"
#include "file_names/wide_path_win32.h"

namespace pathmend {

const PathStyle& platformPaths()
{
    return kWindowsPaths;
}

} // namespace pathmend

namespace pathmend::file_system {

namespace {

std::string systemMessage(DWORD code)
{
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
        reinterpret_cast<wchar_t*>(&text), 0, nullptr); // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
    std::string message = length > 0 && text != nullptr ? utf8FromWide(std::wstring_view(text, length))
                                                        : "error " + std::to_string(code);
    ::LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.')) {
        message.pop_back();
    }
    return message;
}

// A name that is not there is said as the C runtime says it, on every platform alike.
std::string missingReason(DWORD code)
{
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_INVALID_NAME
               ? "No such file or directory"
                                                                        : systemMessage(code);
}

bool isReparsePoint(DWORD attributes)
{
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

Kind kindOf(DWORD attributes)
{
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return Kind::directory;
    }
    return (attributes & FILE_ATTRIBUTE_DEVICE) != 0 ? Kind::other : Kind::file;
}

bool isHidden(DWORD attributes)
{
    return (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
}

std::uint64_t joined(DWORD high, DWORD low)
{
    return (static_cast<std::uint64_t>(high) << 32U) | low;
}

// The file the path leads to (or the link itself), opened only to ask about it.
bool informationOf(const std::wstring& path, bool throughLink, BY_HANDLE_FILE_INFORMATION& information, DWORD& error)
{
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (throughLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    const HANDLE handle = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = ::GetLastError();
        return false;
    }
    const bool known = ::GetFileInformationByHandle(handle, &information) != 0;
    error = known ? 0 : ::GetLastError();
    ::CloseHandle(handle);
    return known;
}

class DiskFileSystem final : public FileSystem {
public:
    Status status(const std::string& path, Links links) override
    {
        const std::wstring wide = widePath(path);
        WIN32_FILE_ATTRIBUTE_DATA data{};
        Status status;
        if (::GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data) == 0) {
            status.failure = missingReason(::GetLastError());
            return status;
        }
        // The name's own marks: a link's target may be neither hidden nor a system file.
        status.hidden = isHidden(data.dwFileAttributes);
        status.isLink = isReparsePoint(data.dwFileAttributes);
        const bool throughLink = status.isLink && links == Links::follow;
        BY_HANDLE_FILE_INFORMATION information{};
        DWORD error = 0;
        if (informationOf(wide, throughLink, information, error)) {
            data.dwFileAttributes = information.dwFileAttributes;
            data.nFileSizeHigh = information.nFileSizeHigh;
            data.nFileSizeLow = information.nFileSizeLow;
            status.identity = {information.dwVolumeSerialNumber,
                               joined(information.nFileIndexHigh, information.nFileIndexLow)};
        } else if (throughLink) {
            status.failure = missingReason(error); // a link that leads nowhere
            return status;
        }
        status.kind = status.isLink && links == Links::noFollow ? Kind::other : kindOf(data.dwFileAttributes);
        status.size = status.kind == Kind::file ? joined(data.nFileSizeHigh, data.nFileSizeLow) : 0;
        return status;
    }

    bool list(const std::string& directory, std::vector<Entry>& entries, std::string& failure) override
    {
        entries.clear();
        const std::string pattern = joinPath(directory.empty() ? "." : directory, "*");
        WIN32_FIND_DATAW found{};
        const HANDLE search =
            ::FindFirstFileExW(widePath(pattern).c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
        if (search == INVALID_HANDLE_VALUE) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_FILE_NOT_FOUND) {
                return true; // a drive's root may list nothing at all
            }
            failure = missingReason(error);
            return false;
        }
        do {
            std::string name = utf8FromWide(found.cFileName);
            if (name != "." && name != "..") {
                // A reparse point keeps the directory bit of what it stands for, so its kind is
                // known without following it.
                entries.push_back({std::move(name), kindOf(found.dwFileAttributes),
                                   isReparsePoint(found.dwFileAttributes), isHidden(found.dwFileAttributes)});
            }
        } while (::FindNextFileW(search, &found) != 0);
        const DWORD error = ::GetLastError();
        ::FindClose(search);
        if (error != ERROR_NO_MORE_FILES) {
            entries.clear();
            failure = systemMessage(error);
            return false;
        }
        sortByName(entries);
        return true;
    }
};

} // namespace

FileSystem& disk()
{
    static DiskFileSystem fileSystem;
    return fileSystem;
}

} // namespace pathmend::file_system
