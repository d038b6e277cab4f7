// The character sets text passes between on its way into and out of a skin name. On Windows a
// skin name is stored as the ANSI code page encodes it, since the game opens the stored name with
// the C runtime's narrow file calls, which read it so: what is typed at the console (in the
// console's input code page) and what comes in UTF-8 (arguments) is converted to it, and a stored
// name is read in it wherever it is shown or looked up. Elsewhere names are bytes as given, and
// nothing here converts anything.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pathmend::code_pages {

// The character sets that text arrives in or leaves in.
enum class Encoding {
    utf8,
    ansi,          // the ANSI code page, in which names are stored
    consoleInput,  // the console's input code page, of typed keys
    consoleOutput, // the console's output code page, in which cmd writes into pipes
};

// A name as it is to be stored, or the first character that the ANSI code page cannot hold.
struct StoredName {
    std::string bytes;
    std::string unstorable; // that character's UTF-8 bytes; empty when the whole text converted
};

// UTF-8 text (an argument, a plan file's line) as a name to store.
StoredName storedNameFromUtf8(std::string_view utf8);
// Bytes typed at the console as a name to store.
StoredName storedNameFromConsoleInput(std::string_view typed);

// A stored name as UTF-8 text, for showing it and for looking its file up: the name itself
// where nothing is converted (then `scratch` is left alone), else its conversion, made in
// `scratch`.
std::string_view storedNameAsUtf8(std::string_view stored, std::string& scratch);
// A stored name as a code-page console shows it: in the console's output code page, "?" for a
// character it has no letter for. Unchanged where nothing is converted.
std::string storedNameForConsole(std::string_view stored);

// UTF-8 text as a code-page console shows it: in the console's output code page, "?" for a
// character it has no letter for. Unchanged where nothing is converted.
std::string utf8ForConsole(std::string_view utf8);

// A line of paths read from a pipe or file, as UTF-8: as it is when it is well-formed UTF-8;
// otherwise read in the console's output code page (what cmd writes into a pipe), failing that
// in the ANSI code page. Unchanged where nothing is converted.
std::string pipedLineAsUtf8(std::string_view line);

// The message part that names a character (UTF-8) the ANSI code page cannot hold, e.g.
// "\"模\" (U+6A21) cannot be stored in the ANSI code page (1252), ...", the character shown as
// `shown` gives it (the message's own encoding).
std::string unstorableText(std::string_view character, std::string_view shown);

// What each platform gives (code_pages_posix.cpp, code_pages_win32.cpp).
namespace platform {
// True where names are stored in the ANSI code page and text is converted for it.
bool convertsNames();
// `bytes` read in `encoding`, as UTF-8; nothing when they are not well-formed there (or the
// encoding is not known, as the console's is without a console).
std::optional<std::string> toUtf8(Encoding encoding, std::string_view bytes);
// One character (its UTF-8 bytes) in `encoding`; nothing when it has no form there.
std::optional<std::string> characterIn(Encoding encoding, std::string_view character);
// The ANSI code page's number.
unsigned ansiCodePage();
} // namespace platform

} // namespace pathmend::code_pages
