// The arguments on Windows: the wide command line, split and its wildcards expanded by the
// program (the C runtime's own expansion is off), every name in UTF-8. Messages show them in the
// console's code page.
#include "file_names/command_line.h"

#include <windows.h>

#include "file_names/wide_path_win32.h"

// Read by the MinGW-w64 start-up code before main: zero leaves the command line unexpanded, since
// the program expands it itself from the wide form.
extern "C" {
int _dowildcard = 0; // NOLINT(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
}

namespace pathmend {

namespace {

std::vector<std::string> namesIn(const std::string& directory)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileExW(widePath(directory + "*").c_str(), FindExInfoBasic, &found,
                                             FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        return names;
    }
    do {
        names.push_back(utf8FromWide(found.cFileName));
    } while (::FindNextFileW(search, &found) != 0);
    ::FindClose(search);
    return names;
}

// Upper case as the file system compares names.
std::string foldCase(std::string_view name)
{
    std::wstring wide = wideFromUtf8(name);
    if (!wide.empty()) {
        static_cast<void>(::CharUpperBuffW(wide.data(), static_cast<DWORD>(wide.size())));
    }
    return utf8FromWide(wide);
}

} // namespace

std::vector<std::string> programArguments(int /*argc*/, char* /*argv*/[])
{
    const WildcardLister lister{.names = namesIn, .foldCase = foldCase, .mayBePattern = fitsAnsiCodePage};
    return expandWildcards(splitCommandLine(utf8FromWide(::GetCommandLineW())), lister);
}

std::string shownArgument(std::string_view argument)
{
    const std::wstring wide = wideFromUtf8(argument);
    if (wide.empty()) {
        return {};
    }
    UINT codePage = ::GetConsoleOutputCP();
    if (codePage == 0) {
        codePage = ::GetOEMCP();
    }
    const int size = static_cast<int>(wide.size());
    const int length = ::WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(), size, nullptr, 0, "?", nullptr);
    std::string shown(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    if (length > 0) {
        static_cast<void>(::WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(), size, shown.data(), length,
                                                "?", nullptr));
    }
    return shown;
}

} // namespace pathmend
