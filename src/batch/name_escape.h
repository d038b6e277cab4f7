// Names and paths written as text that keeps every byte: on the tab-separated lines, and as JSON
// values. Both forms can be turned back into the exact bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pathmend::batch {

// The tab-separated form: printable ASCII and well-formed UTF-8 characters (other than the C1
// controls U+0080 to U+009F) stand for themselves; a backslash is "\\", a tab "\t", a line feed
// "\n", a carriage return "\r"; every other byte is "\x" and two lower-case hex digits. So the
// text holds no tab, no line end and no control byte, and a backslash always starts an escape.
std::string escapeName(std::string_view bytes);
void appendEscaped(std::string& out, std::string_view bytes);

// The inverse of escapeName; nothing when the text holds an escape that escapeName never writes
// a shorter form of ("\" followed by anything but \ t n r or x and two hex digits).
std::optional<std::string> unescapeName(std::string_view text);

// True when every byte belongs to a well-formed UTF-8 character.
bool isWellFormedUtf8(std::string_view bytes);

// The text as well-formed UTF-8: each byte that belongs to no well-formed character becomes
// U+FFFD; every other byte stays.
std::string lossyUtf8(std::string_view bytes);

// Lower-case hex digits of every byte, two per byte: beside the JSON string of a name that is
// not well-formed UTF-8, its exact bytes.
std::string hexBytes(std::string_view bytes);

} // namespace pathmend::batch
