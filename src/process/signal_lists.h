// The signals the program treats alike wherever it guards against them: those that end the
// process when they take their default action, those that stop it, and those a fault of the
// program raises. The terminal's restore-on-signal handlers and the write-back's hold both take
// their signals from here, so the two can never disagree.
#pragma once

#include <vector>

namespace pathmend::signal_lists {

// Signals sent from outside, or by the system for a limit reached, whose default action ends the
// process: interrupt, terminate, hang-up, quit, the alarms and profilers' timers, the CPU and
// file size limits, a broken pipe, a bad system call, I/O possible, power failure, the user and
// real-time signals, and the like where the system has them.
const std::vector<int>& endingSignals();
// Signals whose default action stops the process: the terminal stop, and background reads from
// and writes to the terminal. (SIGSTOP can be neither caught nor held.)
const std::vector<int>& stoppingSignals();
// Signals raised by a fault of the program itself (a bad address, arithmetic, instruction, an
// abort, a trap). The terminal is given back before they end the process; they are never held,
// since a fault cannot wait.
const std::vector<int>& faultSignals();

} // namespace pathmend::signal_lists
