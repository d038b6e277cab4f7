// Names for the wide API: UTF-8 in, the long "\\?\" form of the full path out; and which names the
// ANSI code page can hold (Windows-1252 in the test prefix).
#include "file_names/wide_path_win32.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace pathmend {
namespace {

std::wstring currentDirectory()
{
    wchar_t buffer[MAX_PATH] = {};
    const DWORD length = ::GetCurrentDirectoryW(MAX_PATH, buffer);
    std::wstring directory(buffer, length);
    if (!directory.empty() && directory.back() != L'\\') {
        directory += L'\\';
    }
    return directory;
}

TEST(WidePath, FullPathInTheLongForm)
{
    const std::wstring here = currentDirectory();
    struct Case {
        const char* what;
        std::string path;
        std::wstring wide;
    };
    const Case cases[] = {
        {"absolute, '/' turned into '\\'", "C:\\models/tank.md2", L"\\\\?\\C:\\models\\tank.md2"},
        {"relative, completed", "sub/tank.md2", L"\\\\?\\" + here + L"sub\\tank.md2"},
        {"dot components resolved, a trailing dot dropped", "C:\\a\\.\\b\\..\\x.", L"\\\\?\\C:\\a\\x"},
        {"a share", "\\\\server\\share\\tank.md2", L"\\\\?\\UNC\\server\\share\\tank.md2"},
        {"already long", "\\\\?\\C:\\a/b", L"\\\\?\\C:\\a/b"},
        {"UTF-8 letters", "C:\\\xE6\xA8\xA1\xE5\x9E\x8B.md2", L"\\\\?\\C:\\\u6A21\u578B.md2"},
        {"empty", "", L""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(widePath(c.path), c.wide) << c.what;
    }
    const std::string longName(300, 'd');
    EXPECT_EQ(widePath("C:\\" + longName + "\\m.md2"), L"\\\\?\\C:\\" + std::wstring(300, L'd') + L"\\m.md2");
}

TEST(WidePath, Utf8RoundTripAndTheAnsiCodePage)
{
    const std::string mixed = "caf\xC3\xA9 \xE6\xA8\xA1 \xF0\x9F\x98\x80";
    EXPECT_EQ(utf8FromWide(wideFromUtf8(mixed)), mixed);
    EXPECT_TRUE(fitsAnsiCodePage("caf\xC3\xA9.md2"));
    EXPECT_TRUE(fitsAnsiCodePage("*.md2"));
    EXPECT_FALSE(fitsAnsiCodePage("\xE6\xA8\xA1?.md2"));
    // No best-fit letter stands in: a Polish letter has no form in Windows-1252.
    EXPECT_FALSE(fitsAnsiCodePage("\xC5\x82\xC3\xB3" "d\xC5\xBA"));
}

} // namespace
} // namespace pathmend
