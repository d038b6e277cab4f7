// Line writers over the console. On a terminal, outside text is shown in caret notation and the
// rule line is drawn in the terminal's own box-drawing character; in a file every byte is as given.
#include "console/line_writers.h"

#include <cstdint>
#include <string>

#include "console/code_pages.h"
#include "console/terminal_text.h"

namespace pathmend {

namespace {

constexpr int kCentreColumn = 40;
constexpr std::size_t kRuleLength = 78;
constexpr char kRuleByte = '\xC4';
constexpr std::string_view kUtf8HorizontalLine = "\xE2\x94\x80"; // U+2500

const std::string& utf8RuleLine()
{
    static const std::string rule = [] {
        std::string line;
        for (std::size_t i = 0; i < kRuleLength; ++i) {
            line += kUtf8HorizontalLine;
        }
        return line;
    }();
    return rule;
}

} // namespace

int centringColumn(std::string_view text)
{
    // The length is taken as a signed 32-bit count, as the column arithmetic expects.
    const auto length = static_cast<std::int32_t>(text.size());
    return kCentreColumn - length / 2;
}

LineWriters::LineWriters(Console& console, bool detailOn)
    : console_(console)
    , detailOn_(detailOn)
{
}

void LineWriters::writeText(std::string_view text)
{
    if (console_.isTerminal()) {
        console_.write(terminalSafeFor(console_, text));
    } else {
        console_.write(text);
    }
}

void LineWriters::printLine(std::string_view text)
{
    writeText(text);
    console_.write(kLineEnd);
}

void LineWriters::moveToCentringColumn(std::string_view text)
{
    const int column = centringColumn(text);
    // A column that does not fit the row leaves the cursor where it is.
    if (console_.isTerminal() && column >= 1 && column <= console_.width()) {
        console_.moveToColumn(column);
    }
}

void LineWriters::printCentered(std::string_view text)
{
    moveToCentringColumn(text);
    printLine(text);
}

void LineWriters::printRuleLine()
{
    static const std::string rule(kRuleLength, kRuleByte);
    moveToCentringColumn(rule);
    if (console_.isTerminal() && console_.isUtf8()) {
        console_.write(utf8RuleLine());
        console_.write(kLineEnd);
    } else {
        printLine(rule);
    }
}

void LineWriters::printDetail(std::string_view text)
{
    if (!detailOn_) {
        return;
    }
    std::string line = "  ";
    line.append(text);
    printLine(line);
}

void LineWriters::printLines(const LinePair& pair)
{
    if (console_.isTerminal()) {
        printLine(pair.firstLine());
        printLine(code_pages::storedNameForConsole(pair.secondLine()));
        return;
    }
    console_.write(pair.bytes());
}

} // namespace pathmend
