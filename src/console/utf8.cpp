// UTF-8 sequence rules: lead bytes, the continuation ranges each lead allows, whole characters.
#include "console/utf8.h"

namespace pathmend {

std::size_t utf8SequenceLength(unsigned char lead)
{
    // 0xC0 and 0xC1 are left out because they could only start overlong forms: C1 81 would decode
    // to 0x41, plain "A".
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 4;
    }
    return 0;
}

bool utf8ContinuationFits(unsigned char lead, std::size_t index, unsigned char byte)
{
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (index == 1) {
        switch (lead) {
        case 0xE0: low = 0xA0; break; // overlong below U+0800
        case 0xED: high = 0x9F; break; // surrogates
        case 0xF0: low = 0x90; break; // overlong below U+10000
        case 0xF4: high = 0x8F; break; // above U+10FFFF
        default: break;
        }
    }
    return byte >= low && byte <= high;
}

std::size_t utf8CharacterLength(std::string_view text, std::size_t at)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = utf8SequenceLength(lead);
    // `at` lies inside the text, so the subtraction cannot wrap, and the check keeps text[at + i]
    // below in range: E2 as the last byte leaves 1 byte where 3 are needed, giving 1.
    if (length == 0 || text.size() - at < length) {
        return 1;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (!utf8ContinuationFits(lead, i, static_cast<unsigned char>(text[at + i]))) {
            // Only the lead is given up, so a caller stepping on by this length meets the next
            // byte afresh: in E2 41, the "A" stays a character of its own.
            return 1;
        }
    }
    return length;
}

} // namespace pathmend
