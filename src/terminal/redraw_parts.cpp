// Splits the renderer's redraw bytes into text runs and cursor commands for a console that is
// driven by calls rather than by control sequences.
#include "terminal/redraw_parts.h"

namespace pathmend {

namespace {

constexpr char kEscape = '\x1B';
constexpr std::string_view kShowCursor = "[?25h";

RedrawPart partOf(RedrawAction action, std::size_t count = 0)
{
    RedrawPart part;
    part.action = action;
    part.count = count;
    return part;
}

bool isFinalByte(char byte)
{
    return byte >= 0x40 && byte <= 0x7E;
}

// Reads the sequence that starts with the ESC at `start`: adds its part (none for one not known)
// and returns its length.
std::size_t readSequence(std::string_view redraw, std::size_t start, std::vector<RedrawPart>& parts)
{
    const std::string_view rest = redraw.substr(start + 1);
    if (rest.starts_with(kShowCursor)) {
        parts.push_back(partOf(RedrawAction::showCursor));
        return 1 + kShowCursor.size();
    }
    if (rest.empty() || rest[0] != '[') {
        return 1; // a lone ESC
    }
    std::size_t count = 0;
    std::size_t i = 1;
    while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9') {
        count = count * 10 + static_cast<std::size_t>(rest[i] - '0');
        ++i;
    }
    const std::size_t digitsEnd = i;
    while (i < rest.size() && !isFinalByte(rest[i])) {
        ++i; // other parameters or intermediates make a sequence this console does not know
    }
    if (i == rest.size()) {
        return 1 + rest.size();
    }
    // Only a count and a final byte make a move.
    if (digitsEnd > 1 && digitsEnd == i) {
        switch (rest[i]) {
        case 'A':
            parts.push_back(partOf(RedrawAction::cursorUp, count));
            break;
        case 'C':
            parts.push_back(partOf(RedrawAction::cursorRight, count));
            break;
        case 'D':
            parts.push_back(partOf(RedrawAction::cursorLeft, count));
            break;
        default:
            break;
        }
    }
    return 1 + i + 1;
}

} // namespace

std::vector<RedrawPart> splitRedraw(std::string_view redraw)
{
    std::vector<RedrawPart> parts;
    std::size_t textStart = 0;
    std::size_t i = 0;
    const auto endText = [&](std::size_t end) {
        if (end > textStart) {
            RedrawPart part;
            part.text = redraw.substr(textStart, end - textStart);
            parts.push_back(part);
        }
    };
    while (i < redraw.size()) {
        const char byte = redraw[i];
        if (byte != kEscape && byte != '\r' && byte != '\n' && byte != '\a') {
            ++i;
            continue;
        }
        endText(i);
        if (byte == kEscape) {
            i += readSequence(redraw, i, parts);
        } else {
            const RedrawAction action = byte == '\r'   ? RedrawAction::carriageReturn
                                        : byte == '\n' ? RedrawAction::lineFeed
                                                       : RedrawAction::beep;
            parts.push_back(partOf(action));
            ++i;
        }
        textStart = i;
    }
    endText(i);
    return parts;
}

} // namespace pathmend
