// Caret and meta notation for bytes a terminal must not be sent, the way `cat -v` shows them.
#include "console/terminal_text.h"

#include "console/console.h"
#include "console/utf8.h"

namespace pathmend {

namespace {

void appendCaret(std::string& out, unsigned char low7)
{
    out += '^';
    out += low7 == 0x7F ? '?' : static_cast<char>(low7 + 0x40);
}

void appendMeta(std::string& out, unsigned char byte)
{
    // Bytes 128 to 255 as `cat -v` shows them: M- and the low seven bits, themselves caret
    // notated when they are a control.
    out += "M-";
    const auto low7 = static_cast<unsigned char>(byte & 0x7F);
    if (low7 < 0x20 || low7 == 0x7F) {
        appendCaret(out, low7);
    } else {
        out += static_cast<char>(low7);
    }
}

void appendEightBit(std::string& out, unsigned char byte)
{
    if (byte < 0x20 || byte == 0x7F) {
        appendCaret(out, byte);
    } else if (byte >= 0x80 && byte <= 0x9F) {
        appendMeta(out, byte);
    } else {
        out += static_cast<char>(byte);
    }
}

// Appends the character of `text` that starts at `at` in its UTF-8 form; returns its length.
std::size_t appendUtf8Character(std::string& out, std::string_view text, std::size_t at)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
        appendEightBit(out, lead);
        return 1;
    }
    const std::size_t length = utf8CharacterLength(text, at);
    if (length == 1) {
        appendMeta(out, lead);
    } else if (isUtf8C1(lead, static_cast<unsigned char>(text[at + 1]))) {
        appendMeta(out, lead);
        appendMeta(out, static_cast<unsigned char>(text[at + 1]));
    } else {
        out.append(text.substr(at, length));
    }
    return length;
}

} // namespace

std::string codePageConsoleSafe(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20) {
            appendCaret(out, byte);
        } else {
            out += c;
        }
    }
    return out;
}

bool isUtf8C1(unsigned char lead, unsigned char next)
{
    return lead == 0xC2 && next >= 0x80 && next <= 0x9F;
}

std::string terminalSafe(std::string_view text, bool utf8)
{
    std::string out;
    out.reserve(text.size());
    if (!utf8) {
        for (const char c : text) {
            appendEightBit(out, static_cast<unsigned char>(c));
        }
        return out;
    }
    for (std::size_t i = 0; i < text.size();) {
        i += appendUtf8Character(out, text, i);
    }
    return out;
}

std::string terminalSafeFor(const Console& console, std::string_view text)
{
    return console.drawsEveryHighByte() ? codePageConsoleSafe(text) : terminalSafe(text, console.isUtf8());
}

} // namespace pathmend
