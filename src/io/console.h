// Kept while the terminal line editor's files still include the console from here.
#pragma once

#include "console/console.h"
