// Names between the character sets, in plain logic over the platform's two conversions: which
// text needs converting, character by character where one may have no form, and the message
// that names such a character.
#include "console/code_pages.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "console/utf8.h"

namespace pathmend::code_pages {

namespace {

bool isAscii(std::string_view text)
{
    // Where char is signed, bytes from 0x80 up are negative and would pass the comparison without
    // the cast. Empty text counts as ASCII.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Relies on utf8CharacterLength giving 1 for a byte that starts no well-formed character, so a
// length of 1 on a high byte marks the text as malformed.
bool isWellFormedUtf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = utf8CharacterLength(text, i);
        if (length == 1 && static_cast<unsigned char>(text[i]) >= 0x80) {
            return false;
        }
        i += length;
    }
    return true;
}

// The code point of one well-formed UTF-8 character; nothing for a byte of none.
std::optional<std::uint32_t> codePoint(std::string_view character)
{
    const auto lead = static_cast<unsigned char>(character.empty() ? 0 : character[0]);
    if (character.size() == 1) {
        return lead < 0x80 ? std::optional<std::uint32_t>(lead) : std::nullopt;
    }
    if (character.size() < 2 || character.size() > 4 || !isWellFormedUtf8(character)) {
        return std::nullopt;
    }
    // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for 2, 3 or 4 bytes. For E6 A8 A1
    // the value goes from 6 to 0x1A8 and then to 0x6A21, each further byte adding six bits.
    std::uint32_t value = lead & (0x7FU >> character.size());
    for (std::size_t i = 1; i < character.size(); ++i) {
        value = (value << 6U) | (static_cast<unsigned char>(character[i]) & 0x3FU);
    }
    return value;
}

} // namespace

// Stops at the first character that does not fit and drops what was converted so far, so no
// partial name gets out. Callers must look at `unstorable`, since empty input also gives empty
// bytes.
StoredName storedNameFromUtf8(std::string_view utf8)
{
    if (!platform::convertsNames() || isAscii(utf8)) {
        return {std::string(utf8), {}};
    }
    StoredName name;
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t length = utf8CharacterLength(utf8, i);
        const std::string_view character = utf8.substr(i, length);
        i += length;
        if (static_cast<unsigned char>(character[0]) < 0x80) {
            name.bytes += character;
            continue;
        }
        // A stray high byte is refused without asking the platform; it comes back alone in
        // `unstorable`, and unstorableText then prints it in hexadecimal.
        const std::optional<std::string> stored =
            length > 1 ? platform::characterIn(Encoding::ansi, character) : std::nullopt;
        if (!stored) {
            return {{}, std::string(character)};
        }
        name.bytes += *stored;
    }
    return name;
}

StoredName storedNameFromConsoleInput(std::string_view typed)
{
    if (!platform::convertsNames() || isAscii(typed)) {
        return {std::string(typed), {}};
    }
    // Goes by way of UTF-8 so that the character-by-character check is shared with
    // storedNameFromUtf8. If this first step fails, no single character can be singled out, and
    // the whole typed text is returned as unstorable.
    const std::optional<std::string> utf8 = platform::toUtf8(Encoding::consoleInput, typed);
    if (!utf8) {
        return {{}, std::string(typed)};
    }
    return storedNameFromUtf8(*utf8);
}

// The result points into either `stored` or `scratch`, so both must outlive it and stay unchanged
// while it is in use.
std::string_view storedNameAsUtf8(std::string_view stored, std::string& scratch)
{
    if (!platform::convertsNames() || isAscii(stored)) {
        return stored;
    }
    // A name no reading in the ANSI code page fits (a lead byte with no second byte) is shown
    // as its bytes.
    std::optional<std::string> utf8 = platform::toUtf8(Encoding::ansi, stored);
    if (!utf8) {
        return stored;
    }
    scratch = std::move(*utf8);
    return scratch;
}

std::string storedNameForConsole(std::string_view stored)
{
    std::string scratch;
    const std::string_view utf8 = storedNameAsUtf8(stored, scratch);
    // Equal data pointers mean that nothing was converted: the name is ASCII, the platform
    // converts nothing, or the bytes did not fit the ANSI code page. Such bytes are not UTF-8 text
    // to convert, so they go out as they are.
    return utf8.data() == stored.data() ? std::string(stored) : utf8ForConsole(utf8);
}

std::string utf8ForConsole(std::string_view utf8)
{
    if (!platform::convertsNames() || isAscii(utf8)) {
        return std::string(utf8);
    }
    std::string shown;
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t length = utf8CharacterLength(utf8, i);
        const std::string_view character = utf8.substr(i, length);
        i += length;
        if (static_cast<unsigned char>(character[0]) < 0x80) {
            shown += character;
        } else {
            // Converting one character at a time limits a failure to a single "?" and keeps the
            // rest of the text.
            shown += platform::characterIn(Encoding::consoleOutput, character).value_or("?");
        }
    }
    return shown;
}

std::string pipedLineAsUtf8(std::string_view line)
{
    // UTF-8 has to be tested first, because a single-byte code page can accept the same bytes as
    // other letters and garble the line.
    if (!platform::convertsNames() || isWellFormedUtf8(line)) {
        return std::string(line);
    }
    if (std::optional<std::string> utf8 = platform::toUtf8(Encoding::consoleOutput, line)) {
        return std::move(*utf8);
    }
    // When neither code page can read the line, its bytes are returned unchanged, so the result is
    // not certain to be UTF-8.
    return platform::toUtf8(Encoding::ansi, line).value_or(std::string(line));
}

std::string unstorableText(std::string_view character, std::string_view shown)
{
    // Room for the longest of the three uses, a 32-bit number of up to ten digits with its
    // terminator.
    char number[16];
    std::string text;
    if (const std::optional<std::uint32_t> point = codePoint(character)) {
        // At least four digits are printed, so U+E9 appears as U+00E9, while larger values take
        // more.
        static_cast<void>(std::snprintf(number, sizeof number, "U+%04X", static_cast<unsigned>(*point)));
        text = "\"" + std::string(shown) + "\" (" + number + ")";
    } else {
        // Not a character at all: its bytes, as hexadecimal.
        text = "the bytes";
        // The inner cast to unsigned char prevents sign extension: byte 0x81 prints as " 81", not
        // " FFFFFF81".
        for (const char byte : character) {
            static_cast<void>(
                std::snprintf(number, sizeof number, " %02X", static_cast<unsigned>(static_cast<unsigned char>(byte))));
            text += number;
        }
    }
    static_cast<void>(std::snprintf(number, sizeof number, "%u", platform::ansiCodePage()));
    return text + " cannot be stored in the ANSI code page (" + number + "), in which skin names are stored";
}

} // namespace pathmend::code_pages
