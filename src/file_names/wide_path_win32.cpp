// Conversions between UTF-8 and the wide API's UTF-16, and the long form of absolute paths.
#include "file_names/wide_path_win32.h"

#include <windows.h>

namespace pathmend {

// The first call only measures, the second fills the string. With an explicit size no terminator
// is needed or counted, and zero bytes inside the text are kept. Empty text returns early because
// the system call rejects a size of 0; a failed conversion also gives an empty string.
std::wstring wideFromUtf8(std::string_view text)
{
    if (text.empty()) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0) {
        static_cast<void>(::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length));
    }
    return wide;
}

std::string utf8FromWide(std::wstring_view text)
{
    if (text.empty()) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    if (length > 0) {
        static_cast<void>(::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), length, nullptr, nullptr));
    }
    return narrow;
}

std::wstring widePath(std::string_view path)
{
    const std::wstring wide = wideFromUtf8(path);
    const auto startsWith = [](const std::wstring& text, const wchar_t* prefix) { return text.rfind(prefix, 0) == 0; };
    if (wide.empty() || startsWith(wide, L"\\\\?\\") || startsWith(wide, L"\\\\.\\")) {
        return wide;
    }
    // The system's own completion first (the current directory, "." and "..", '/' as '\\', a
    // trailing dot or blank dropped), which the long form would otherwise skip.
    const DWORD size = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    // The measuring call counts the terminating zero, the filling call does not: C:\a gives size
    // 5, then length 4. A length of size or more means the path outgrew the buffer between the
    // calls, and the path goes back uncompleted.
    std::wstring full(size, L'\0');
    const DWORD length = size > 0 ? ::GetFullPathNameW(wide.c_str(), size, full.data(), nullptr) : 0;
    if (length == 0 || length >= size) {
        return wide;
    }
    full.resize(length);
    if (startsWith(full, L"\\\\?\\") || startsWith(full, L"\\\\.\\")) {
        return full; // a device, such as NUL
    }
    // Tested after the device forms, which also start with two backslashes. \\server\share\x loses
    // those two and becomes \\?\UNC\server\share\x.
    if (startsWith(full, L"\\\\")) {
        return L"\\\\?\\UNC\\" + full.substr(2);
    }
    return L"\\\\?\\" + full;
}

bool fitsAnsiCodePage(std::string_view text)
{
    const std::wstring wide = wideFromUtf8(text);
    if (wide.empty()) {
        return true;
    }
    // Without the no-best-fit flag a character could be swapped for a similar one and still seem
    // to fit. Nothing is written: the call only measures and reports whether the default character
    // was needed.
    BOOL defaultUsed = FALSE;
    const int length = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                                             nullptr, 0, nullptr, &defaultUsed);
    return length > 0 && defaultUsed == FALSE;
}

} // namespace pathmend
