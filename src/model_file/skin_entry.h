// The size of one skin name in the model file and of the buffer a stored name is read into,
// defined once.
#pragma once

#include <cstddef>
#include <span>

namespace pathmend {

// A skin name field in the file: 64 bytes, zero-padded, with no terminator when full.
inline constexpr std::size_t kSkinNameSize = 64;
// A stored name read from the file is followed in memory by one more byte, always a zero
// terminator, so that even a full 64-byte name ends.
inline constexpr std::size_t kSkinEntrySize = kSkinNameSize + 1;

// One new name in the skin table: the 64 bytes exactly as they go into the file.
using SkinName = std::span<unsigned char, kSkinNameSize>;

} // namespace pathmend
