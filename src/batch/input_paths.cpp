// Standard input's paths, cut at line feeds or NUL bytes.
#include "batch/input_paths.h"

namespace pathmend::batch {

InputPaths::InputPaths(bool nulSeparated)
    : separator_(nulSeparated ? '\0' : '\n')
{
}

// Runs at each separator and once more from end(). An empty path never reaches take and counts as
// "go on".
bool InputPaths::takePending(const Take& take)
{
    // The CR goes before the empty test, so a line of just CR LF is skipped too. With NUL
    // separators a trailing CR stays part of the name.
    if (separator_ == '\n' && !pending_.path.empty() && pending_.path.back() == '\r') {
        pending_.path.pop_back();
    }
    const bool goOn = pending_.path.empty() || take(pending_);
    // Clears holdsNul along with the path, even after a stop.
    pending_ = {};
    return goOn;
}

bool InputPaths::feed(std::string_view bytes, const Take& take)
{
    while (!bytes.empty()) {
        const std::size_t end = bytes.find(separator_);
        const std::string_view part = bytes.substr(0, end);
        if (separator_ == '\n' && part.find('\0') != std::string_view::npos) {
            pending_.holdsNul = true;
        }
        // A path may span blocks: "mod" and then "el\n" gives "model".
        pending_.path.append(part);
        if (end == std::string_view::npos) {
            return true;
        }
        if (!takePending(take)) {
            return false;
        }
        bytes.remove_prefix(end + 1);
    }
    return true;
}

bool InputPaths::end(const Take& take)
{
    return takePending(take);
}

void InputPaths::drop()
{
    pending_ = {};
}

} // namespace pathmend::batch
