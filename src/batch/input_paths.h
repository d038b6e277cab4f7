// The paths a run reads from standard input: one per line, as `find` prints them, or each ended
// by a NUL byte (`-0`), as `find -print0` prints them, so that any name can be given.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace pathmend::batch {

struct InputPath {
    std::string path;
    // A line that holds a NUL byte: no path can, so the line is an error (the input was most
    // likely written with NUL bytes between its paths, and -0 was forgotten).
    bool holdsNul = false;
};

// Cuts the bytes of standard input into paths as they arrive. Lines: a CR before the line feed
// is dropped. Both forms: empty paths are skipped, and the last path needs no end of its own.
class InputPaths {
public:
    // Takes one path; false stops the reading.
    using Take = std::function<bool(const InputPath&)>;

    explicit InputPaths(bool nulSeparated);

    // The next bytes; false when `take` stopped the reading.
    bool feed(std::string_view bytes, const Take& take);
    // The input ended: the path it was in the middle of, if any.
    bool end(const Take& take);
    // The input was cut off (an interrupt): the path it was in the middle of is dropped, as it
    // may be only the start of the path meant.
    void drop();

private:
    bool takePending(const Take& take);

    char separator_;
    InputPath pending_;
};

} // namespace pathmend::batch
