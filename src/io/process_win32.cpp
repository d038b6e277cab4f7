// Start-up settings on Windows: the standard streams in binary mode, so that CR LF is written as
// it is and input is read without newline translation or an end at Ctrl+Z; and the C runtime's
// expansion of wildcard arguments switched on.
#include "io/process.h"

#include <cstdio>
#include <fcntl.h>
#include <io.h>

// Read by the MinGW-w64 start-up code before main: a nonzero value makes it expand wildcards in
// the command line into the matching file names.
extern "C" {
int _dowildcard = -1; // NOLINT(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
}

namespace pathmend {

void setUpProcess()
{
    static_cast<void>(_setmode(_fileno(stdin), _O_BINARY));
    static_cast<void>(_setmode(_fileno(stdout), _O_BINARY));
    static_cast<void>(_setmode(_fileno(stderr), _O_BINARY));
}

} // namespace pathmend
