// The skin table's storage: one zeroed block of 65-byte entries, with the size checked before
// it is asked for.
#include "io/skin_table.h"

#include <cassert>
#include <limits>

namespace pathmend {

FileResult SkinTable::allocate(std::int32_t count)
{
    release();
    if (count < 1) {
        return FileResult::badCall;
    }
    const auto elements = static_cast<std::size_t>(count);
    if (elements > std::numeric_limits<std::size_t>::max() / kSkinEntrySize) {
        return FileResult::outOfMemory;
    }
    // calloc hands out zeroed pages without touching them, so a large table costs memory only
    // where answers are stored.
    block_.reset(static_cast<unsigned char*>(std::calloc(elements, kSkinEntrySize)));
    if (!block_) {
        return FileResult::outOfMemory;
    }
    count_ = count;
    return FileResult::ok;
}

void SkinTable::release()
{
    block_.reset();
    count_ = 0;
}

SkinEntry SkinTable::element(std::uint32_t index)
{
    assert(exists() && index >= 1 && index <= static_cast<std::uint32_t>(count_));
    return SkinEntry(block_.get() + (static_cast<std::size_t>(index) - 1) * kSkinEntrySize, kSkinEntrySize);
}

} // namespace pathmend
