// The skin table's storage: one zeroed block of 64-byte entries, with the size checked before
// it is asked for. A large table is a block of large pages, a small one comes from the heap.
#include "model_file/skin_table.h"

#include <cstdlib>
#include <limits>

#include "model_file/memory.h"

namespace pathmend {

FileResult SkinTable::allocate(std::uint32_t count)
{
    release();
    if (count == 0) {
        return FileResult::badCall;
    }
    const std::size_t elements = count;
    if (count > kMaxCount || elements > std::numeric_limits<std::size_t>::max() / kSkinNameSize) {
        return FileResult::outOfMemory;
    }
    const std::size_t size = elements * kSkinNameSize;
    // Every entry of the table is written once, by its answer: in large pages a big table costs
    // one page fault per 2 MiB instead of one per 4 KiB, and where the platform can, its memory is
    // made ready beside the listing. Benchmark: the 1,000,000-skin run's time, measured at 99 ms
    // (fastest of 15; 70 ms of processor time, median) against 110 ms (84 ms) with the table from
    // the heap. A table smaller than one large page would only grow the memory a small run
    // uses, so it comes from the heap, where calloc hands out zeroed memory.
    if (size >= platform_memory::kLargePageSize) {
        block_ = platform_memory::mapZeroedBlock(size);
        mapped_ = block_ != nullptr;
    } else {
        block_ = static_cast<unsigned char*>(std::calloc(elements, kSkinNameSize));
    }
    if (block_ == nullptr) {
        return FileResult::outOfMemory;
    }
    size_ = size;
    count_ = count;
    nextFillReport_ = 0;
    return FileResult::ok;
}

void SkinTable::release()
{
    if (mapped_) {
        platform_memory::unmapBlock(block_, size_);
    } else {
        std::free(block_);
    }
    block_ = nullptr;
    size_ = 0;
    mapped_ = false;
    count_ = 0;
}

void SkinTable::reportFilling(std::size_t offset)
{
    platform_memory::fillingAt(block_, offset);
    nextFillReport_ = (offset / platform_memory::kLargePageSize + 1) * platform_memory::kLargePageSize;
}

} // namespace pathmend
