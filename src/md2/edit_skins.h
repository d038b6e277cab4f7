// The renaming dialogue: lists each stored skin name, asks for its replacement, and after the last
// answer writes the new names over the skin table in place.
#pragma once

#include <string_view>

#include "answers/answer_input.h"
#include "console/line_writers.h"
#include "model_file/model_file.h"

namespace pathmend {

// The exit status of a finished job: 0, or 1 when the new names could not be written or, the
// file having changed during the run, were not.
inline constexpr int kJobDone = 0;
inline constexpr int kWriteBackFailed = 1;

// Runs the job on the model at `openPath`, opened through `file` (which must not be open yet);
// the messages name it `shownPath`.
int editSkins(ModelFile& file, std::string_view shownPath, std::string_view openPath, LineWriters& writers,
              AnswerInput& input);

} // namespace pathmend
