// The in-memory table of new skin names: entries 1 to count, 65 bytes each (a 64-byte name and
// a terminator byte), in one zero-filled block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "io/file_result.h"
#include "io/skin_entry.h"

namespace pathmend {

class SkinTable {
public:
    // badCall for a count below 1; outOfMemory when count x 65 bytes cannot be represented or
    // obtained. Either way no table exists afterwards.
    [[nodiscard]] FileResult allocate(std::int32_t count);
    void release();

    bool exists() const { return block_ != nullptr; }
    // Entry `index`, counted from 1; index must lie in 1..count.
    SkinEntry element(std::uint32_t index);

private:
    struct FreeBlock {
        void operator()(unsigned char* block) const { std::free(block); }
    };
    std::unique_ptr<unsigned char, FreeBlock> block_;
    std::int32_t count_ = 0;
};

} // namespace pathmend
