// Caret notation for control bytes, the way `cat -v` shows them.
#include "console/terminal_text.h"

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

} // namespace

bool isUtf8C1(unsigned char lead, unsigned char next)
{
    return lead == 0xC2 && next >= 0x80 && next <= 0x9F;
}

void appendVisibleByte(std::string& out, unsigned char byte, bool utf8)
{
    if (byte < 0x20 || byte == 0x7F) {
        appendCaret(out, byte);
    } else if (!utf8 && byte >= 0x80 && byte <= 0x9F) {
        appendMeta(out, byte);
    } else {
        out += static_cast<char>(byte);
    }
}

std::string terminalSafe(std::string_view text, bool utf8)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (utf8 && i + 1 < text.size() && isUtf8C1(byte, static_cast<unsigned char>(text[i + 1]))) {
            appendMeta(out, byte);
            appendMeta(out, static_cast<unsigned char>(text[i + 1]));
            ++i;
        } else {
            appendVisibleByte(out, byte, utf8);
        }
    }
    return out;
}

} // namespace pathmend
