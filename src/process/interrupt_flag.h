// For a run over many models: an interrupt (Ctrl+C), a termination request or a hang-up is
// noted instead of ending the process at once, so that the run stops between two models, says
// what it did, and then ends as that signal would have ended it.
#pragma once

namespace pathmend {

// From now on the signals above are noted, not acted on.
void catchInterrupts();
// The signal noted (its number; on Windows the console event plus one), or 0 when none came.
int caughtInterrupt();
// For a platform whose hold of ending signals catches an interrupt itself (Windows): when
// interrupts are being noted, notes `caught` and returns true; false when the caller must end the
// process as before.
bool noteHeldInterrupt(int caught);
// Ends the process as the noted signal would have: its default action (status 128 + its number
// in a shell), or on Windows the status of a process ended by Ctrl+C.
[[noreturn]] void endByInterrupt(int caught);

} // namespace pathmend
