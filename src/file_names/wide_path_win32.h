// Text and paths as the Windows wide API takes them. For the platform files only.
#pragma once

#include <string>
#include <string_view>

namespace pathmend {

// UTF-8 to UTF-16 and back (a malformed byte becomes U+FFFD).
std::wstring wideFromUtf8(std::string_view text);
std::string utf8FromWide(std::wstring_view text);

// The path for a wide file call: completed to a full path by the system's rules and given the
// "\\?\" form, so that no call cuts it at 260 characters (a path in that form already, or a
// device, is passed as it is). The manifest's long-path setting covers what else the system
// checks.
std::wstring widePath(std::string_view path);

// True when every character of the text has a form in the ANSI code page.
bool fitsAnsiCodePage(std::string_view text);

} // namespace pathmend
