// Start-up settings on POSIX: the signals that would otherwise end the run are ignored.
#include "io/process.h"

#include <csignal>

namespace pathmend {

void setUpProcess()
{
    // A reader that goes away must not kill the run: a failed write to standard output is
    // ignored, and the model file is still written after the last answer.
    static_cast<void>(std::signal(SIGPIPE, SIG_IGN));
    // A file size limit must fail the write-back visibly (and be reported), not kill the run.
    static_cast<void>(std::signal(SIGXFSZ, SIG_IGN));
}

} // namespace pathmend
