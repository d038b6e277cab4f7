// The size of one skin name in the model file and of its entry in memory, defined once.
#pragma once

#include <cstddef>
#include <span>

namespace pathmend {

// A skin name field in the file: 64 bytes, zero-padded, with no terminator when full.
inline constexpr std::size_t kSkinNameSize = 64;
// In memory each name has one more byte, which always holds a zero terminator.
inline constexpr std::size_t kSkinEntrySize = kSkinNameSize + 1;

using SkinEntry = std::span<unsigned char, kSkinEntrySize>;

} // namespace pathmend
