// Large zero-filled blocks of memory taken straight from the system, for the skin table.
#pragma once

#include <cstddef>

namespace pathmend::platform_memory {

// The size of the large pages the system may back a block with; a block starts on a multiple of it.
inline constexpr std::size_t kLargePageSize = std::size_t{2} * 1024 * 1024;

// The most memory backed ahead of the place where a block is being filled: a block whose filling
// waits (for an answer, say) holds no more than this beyond what has been filled.
inline constexpr std::size_t kBackingWindow = 4 * kLargePageSize;

// A block of at least `size` zero bytes, starting on a kLargePageSize boundary; the system is
// asked to back it with large pages where it can, so that filling it costs few page faults.
// nullptr when the block cannot be had. Where the platform can, a large block is backed with
// memory ahead of its first writes, from its start, without a byte of it changing: the caller
// may write into it at once. The backing stays within kBackingWindow of the place the caller
// says it fills (fillingAt), so the memory grows with the filling. Elsewhere pages stay
// unbacked until first written.
unsigned char* mapZeroedBlock(std::size_t size);
// The caller fills `block` (from mapZeroedBlock) at `offset` now, from its start onwards: the
// backing ahead may go on up to kBackingWindow past that offset. Cheap, but meant to be called
// about once per large page filled, not for every byte.
void fillingAt(const unsigned char* block, std::size_t offset);
// Gives back a block from mapZeroedBlock, with the size it was asked for, once nothing works on
// it any more.
void unmapBlock(unsigned char* block, std::size_t size);

} // namespace pathmend::platform_memory
