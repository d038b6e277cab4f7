// Setting up the process before anything is written or read: one call from main.
#pragma once

namespace pathmend {

// - A reader that goes away, or a file size limit, must not end the run: a failed write to
//   standard output is ignored, and a failed write-back of the model is reported.
// - Standard input, output and error are made sure to be open (on the null device when they were
//   closed), so that no file the program opens later can take their place.
// - When standard input or output is a terminal, the character set is taken from the
//   environment, for the line editor and for what the terminal is sent; a redirected run passes
//   bytes as they are and needs none.
void setUpProcess();

} // namespace pathmend
