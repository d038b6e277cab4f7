// Large zero-filled blocks of memory taken straight from the system, for the skin table.
#pragma once

#include <cstddef>

namespace pathmend::platform_memory {

// The size of the large pages the system may back a block with; a block starts on a multiple of it.
inline constexpr std::size_t kLargePageSize = std::size_t{2} * 1024 * 1024;

// A block of at least `size` zero bytes, starting on a kLargePageSize boundary; the system is
// asked to back it with large pages where it can, so that filling it costs few page faults.
// nullptr when the block cannot be had. Where the platform can, a large block is backed with
// memory ahead of its first writes, from its start, without a byte of it changing: the caller
// may write into it at once. Elsewhere pages stay unbacked until first written.
unsigned char* mapZeroedBlock(std::size_t size);
// Gives back a block from mapZeroedBlock, with the size it was asked for, once nothing works on
// it any more.
void unmapBlock(unsigned char* block, std::size_t size);

} // namespace pathmend::platform_memory
