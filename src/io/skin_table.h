// The in-memory table of new skin names: entries 1 to count, 65 bytes each (a 64-byte name and
// a terminator byte), in one zero-filled block.
#pragma once

#include <cstddef>
#include <cstdint>

#include "io/file_result.h"
#include "io/skin_entry.h"

namespace pathmend {

class SkinTable {
public:
    SkinTable() = default;
    ~SkinTable() { release(); }
    SkinTable(const SkinTable&) = delete;
    SkinTable& operator=(const SkinTable&) = delete;
    SkinTable(SkinTable&&) = delete;
    SkinTable& operator=(SkinTable&&) = delete;

    // badCall for a count below 1; outOfMemory when count x 65 bytes cannot be represented or
    // obtained. Either way no table exists afterwards.
    [[nodiscard]] FileResult allocate(std::int32_t count);
    void release();

    bool exists() const { return block_ != nullptr; }
    // Entry `index`, counted from 1; index must lie in 1..count.
    SkinEntry element(std::uint32_t index);

private:
    unsigned char* block_ = nullptr;
    std::size_t size_ = 0;
    bool mapped_ = false; // taken from the system in large pages rather than from the heap
    std::int32_t count_ = 0;
};

} // namespace pathmend
