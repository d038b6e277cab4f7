// Process-wide settings made once at start-up, before anything is read or written.
#pragma once

namespace pathmend {

// Puts the process in the state the program expects of its platform: a vanished reader or a
// file size limit never ends the run, and the standard streams carry bytes unchanged.
void setUpProcess();

} // namespace pathmend
