// The banner and the usage block, written line by line through the line writers.
#include "cli/banner.h"

#include "cli/messages.h"

namespace pathmend {

void printBanner(LineWriters& writers)
{
    writers.printRuleLine();
    writers.printCentered(text::kTitle);
    writers.printCentered(text::kCredit);
    writers.printRuleLine();
}

void showUsage(LineWriters& writers)
{
    for (std::string_view line : text::kUsageLines) {
        writers.printLine(line);
    }
}

} // namespace pathmend
