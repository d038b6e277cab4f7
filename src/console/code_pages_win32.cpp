// The code pages on Windows: the system's conversions between a code page and UTF-16, with
// UTF-8 on the other side.
#include "console/code_pages.h"

#include <windows.h>

namespace pathmend::code_pages::platform {

namespace {

// The code page's number; 0 when it is not known (the console's, without a console).
UINT codePageOf(Encoding encoding)
{
    switch (encoding) {
    case Encoding::utf8: return CP_UTF8;
    case Encoding::ansi: return ::GetACP();
    case Encoding::consoleInput: return ::GetConsoleCP();
    case Encoding::consoleOutput: return ::GetConsoleOutputCP();
    }
    return 0;
}

// Nothing when a byte is no character of the code page.
std::optional<std::wstring> wideFrom(UINT codePage, std::string_view bytes)
{
    if (bytes.empty()) {
        return std::wstring();
    }
    const int size = static_cast<int>(bytes.size());
    const int length = ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
    if (length <= 0) {
        return std::nullopt;
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    static_cast<void>(::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), size, wide.data(), length));
    return wide;
}

// Nothing when a character has no form in the code page (no nearest letter is taken instead).
std::optional<std::string> narrowIn(UINT codePage, const std::wstring& wide)
{
    if (wide.empty()) {
        return std::string();
    }
    const int size = static_cast<int>(wide.size());
    const DWORD flags = codePage == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
    BOOL defaultUsed = FALSE;
    BOOL* const askDefault = codePage == CP_UTF8 ? nullptr : &defaultUsed;
    const int length = ::WideCharToMultiByte(codePage, flags, wide.data(), size, nullptr, 0, nullptr, askDefault);
    if (length <= 0 || defaultUsed != FALSE) {
        return std::nullopt;
    }
    std::string narrow(static_cast<std::size_t>(length), '\0');
    static_cast<void>(::WideCharToMultiByte(codePage, flags, wide.data(), size, narrow.data(), length, nullptr, nullptr));
    return narrow;
}

} // namespace

bool convertsNames()
{
    return true;
}

std::optional<std::string> toUtf8(Encoding encoding, std::string_view bytes)
{
    const UINT codePage = codePageOf(encoding);
    if (codePage == 0) {
        return std::nullopt;
    }
    const std::optional<std::wstring> wide = wideFrom(codePage, bytes);
    return wide ? narrowIn(CP_UTF8, *wide) : std::nullopt;
}

std::optional<std::string> characterIn(Encoding encoding, std::string_view character)
{
    const UINT codePage = codePageOf(encoding);
    const std::optional<std::wstring> wide = wideFrom(CP_UTF8, character);
    if (codePage == 0 || !wide) {
        return std::nullopt;
    }
    return narrowIn(codePage, *wide);
}

unsigned ansiCodePage()
{
    return ::GetACP();
}

} // namespace pathmend::code_pages::platform
