// Lossless text forms of stored names and paths.
#include "batch/name_escape.h"

#include "console/utf8.h"

namespace pathmend::batch {

namespace {

constexpr std::string_view kHexDigits = "0123456789abcdef";

// The high half goes first, so 0x1F gives "1f". The byte must be unsigned, or the shift could
// yield a negative index.
void appendHexByte(std::string& out, unsigned char byte)
{
    out += kHexDigits[byte >> 4U];
    out += kHexDigits[byte & 0xFU];
}

// Gives -1 for anything but a hex digit, which unescapeName relies on to reject bad input.
// Capitals are read as well, although appendHexByte writes small letters only.
int hexValue(char digit)
{
    if (digit >= '0' && digit <= '9') {
        return digit - '0';
    }
    if (digit >= 'a' && digit <= 'f') {
        return digit - 'a' + 10;
    }
    if (digit >= 'A' && digit <= 'F') {
        return digit - 'A' + 10;
    }
    return -1;
}

// A C1 control in UTF-8: 0xC2 followed by 0x80 to 0x9F. A terminal may act on it.
bool isC1Control(std::string_view bytes, std::size_t at)
{
    // The lower bound 0x80 is not tested: appendEscaped asks only after finding a character of
    // more than one byte, whose second byte is at least 0x80.
    return static_cast<unsigned char>(bytes[at]) == 0xC2 && at + 1 < bytes.size()
        && static_cast<unsigned char>(bytes[at + 1]) <= 0x9F;
}

} // namespace

// A backslash is doubled so that unescapeName can tell it from the start of an escape; this keeps
// the form reversible. The bytes "a", tab, 0xFF become a\t\xff.
void appendEscaped(std::string& out, std::string_view bytes)
{
    const auto standsForItself = [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x20 && byte < 0x7F && byte != '\\';
    };
    for (std::size_t at = 0; at < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[at]);
        if (standsForItself(bytes[at])) {
            // A run of printable ASCII, as most of a path is, goes over in one piece.
            std::size_t end = at + 1;
            while (end < bytes.size() && standsForItself(bytes[end])) {
                ++end;
            }
            out.append(bytes.substr(at, end - at));
            at = end;
            continue;
        }
        if (byte == '\\') {
            out += "\\\\";
            ++at;
            continue;
        }
        if (byte >= 0x80) {
            // A length of 1 here means the byte does not start a well-formed character, so it
            // falls through to the hex form. A C1 control does the same one byte at a time: 0xC2
            // 0x85 becomes \xc2\x85.
            const std::size_t length = utf8CharacterLength(bytes, at);
            if (length > 1 && !isC1Control(bytes, at)) {
                out.append(bytes.substr(at, length));
                at += length;
                continue;
            }
        }
        switch (byte) {
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += "\\x";
            appendHexByte(out, byte);
            break;
        }
        ++at;
    }
}

std::string escapeName(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    appendEscaped(out, bytes);
    return out;
}

// Undoes escapeName, and also accepts escapes it would not write, such as \x41 for "A". An unknown
// or cut-off escape gives nullopt rather than a partial result.
std::optional<std::string> unescapeName(std::string_view text)
{
    std::string bytes;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '\\') {
            bytes += text[at];
            continue;
        }
        // Steps onto the character after the backslash; a backslash at the very end has none.
        if (++at == text.size()) {
            return std::nullopt;
        }
        switch (text[at]) {
        case '\\':
            bytes += '\\';
            break;
        case 't':
            bytes += '\t';
            break;
        case 'n':
            bytes += '\n';
            break;
        case 'r':
            bytes += '\r';
            break;
        case 'x': {
            // The count starts at the "x", so 3 covers it and two digits. It is tested before the
            // digits are read, which keeps both reads inside the text.
            if (text.size() - at < 3 || hexValue(text[at + 1]) < 0 || hexValue(text[at + 2]) < 0) {
                return std::nullopt;
            }
            // For \x4a this is 4 * 16 + 10 = 74, the letter "J".
            bytes += static_cast<char>(hexValue(text[at + 1]) * 16 + hexValue(text[at + 2]));
            // Stops on the second digit, since the loop itself makes the last step.
            at += 2;
            break;
        }
        default:
            return std::nullopt;
        }
    }
    return bytes;
}

bool isWellFormedUtf8(std::string_view bytes)
{
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = utf8CharacterLength(bytes, at);
        // ASCII characters have length 1 too, so the byte's value is needed to tell a malformed
        // byte from them.
        if (length == 1 && static_cast<unsigned char>(bytes[at]) >= 0x80) {
            return false;
        }
        at += length;
    }
    return true;
}

std::string lossyUtf8(std::string_view bytes)
{
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = utf8CharacterLength(bytes, at);
        if (length == 1 && static_cast<unsigned char>(bytes[at]) >= 0x80) {
            // U+FFFD in UTF-8, one for each malformed byte. The original byte is lost, so this
            // text cannot be turned back into the name, and it may outgrow the reserved size.
            text.append("\xEF\xBF\xBD");
        } else {
            text.append(bytes.substr(at, length));
        }
        at += length;
    }
    return text;
}

// Two digits for each byte with no separator, so "Az" gives "417a" and empty input gives an empty
// string.
std::string hexBytes(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char byte : bytes) {
        appendHexByte(out, static_cast<unsigned char>(byte));
    }
    return out;
}

} // namespace pathmend::batch
