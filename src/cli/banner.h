// The front end's fixed blocks: the banner written at every start and the usage block.
#pragma once

#include "console/line_writers.h"

namespace pathmend {

void printBanner(LineWriters& writers);
void showUsage(LineWriters& writers);

} // namespace pathmend
