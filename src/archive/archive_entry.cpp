// Name checks and little-endian fields shared by the pak and zip readers.
#include "archive/archive_entry.h"

namespace pathmend::archive {

std::string nameProblem(std::string_view name)
{
    // Comes first because front() below needs at least one character.
    if (name.empty()) {
        return "an empty name";
    }
    // A colon in second place is enough, so "a:b" is refused as well as "C:/x".
    if (name.front() == '/' || name.front() == '\\' || (name.size() >= 2 && name[1] == ':')) {
        return "an absolute name";
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = name.find_first_of("/\\", start);
        const std::string_view component = name.substr(start, end == std::string_view::npos ? end : end - start);
        if (component == "..") {
            return "a \"..\" component";
        }
        // A trailing separator ends here too: for "maps/" start becomes 5, the name's size, where
        // substr() still gives an empty component.
        if (component.empty() || component == ".") {
            return "an empty or \".\" component";
        }
        if (end == std::string_view::npos) {
            return {};
        }
        start = end + 1;
    }
}

std::uint16_t littleEndian16(std::span<const unsigned char> bytes, std::size_t offset)
{
    // Bytes 0x34 0x12 give 0x1234.
    return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8U));
}

std::uint32_t littleEndian32(std::span<const unsigned char> bytes, std::size_t offset)
{
    std::uint32_t value = 0;
    for (unsigned i = 0; i < 4; ++i) {
        // Widened before the shift: a byte of 0x80 or more moved up 24 bits would not fit the int
        // it promotes to.
        value |= static_cast<std::uint32_t>(bytes[offset + i]) << (8U * i);
    }
    return value;
}

} // namespace pathmend::archive
