// Kept while the terminal line editor's files still include the terminal text from here.
#pragma once

#include "console/terminal_text.h"
