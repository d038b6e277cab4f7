// The in-memory table of new skin names: entries 1 to count, 64 bytes each and back to back, in
// one zero-filled block laid out as the table is in the model file, so it is written back whole.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>

#include "model_file/file_result.h"
#include "model_file/skin_entry.h"

namespace pathmend {

class SkinTable {
public:
    SkinTable() = default;
    ~SkinTable() { release(); }
    SkinTable(const SkinTable&) = delete;
    SkinTable& operator=(const SkinTable&) = delete;
    SkinTable(SkinTable&&) = delete;
    SkinTable& operator=(SkinTable&&) = delete;

    // The most entries a table holds: skin numbers and entry offsets then stay within 31 bits.
    static constexpr std::uint32_t kMaxCount = 0x7FFFFFFF;

    // badCall for a count of 0; outOfMemory for a count above kMaxCount or when its memory
    // cannot be obtained. Either way no table exists afterwards.
    [[nodiscard]] FileResult allocate(std::uint32_t count);
    void release();

    bool exists() const { return block_ != nullptr; }
    // Entry `index`, counted from 1; index must lie in 1..count. The entries are taken to be
    // filled in order: the memory ahead of the entry handed out is made ready only a bounded
    // window in advance.
    // Defined here: asked once for each of a million answers, it is a multiply and a compare
    // where it is used, with the rare report out of line. Benchmark: 530 instructions per skin
    // at 100,000 skins, against 544 out of line.
    SkinName element(std::uint32_t index)
    {
        assert(exists() && index >= 1 && index <= count_);
        const std::size_t offset = (static_cast<std::size_t>(index) - 1) * kSkinNameSize;
        // Once per large page: the memory ahead is backed only a window past the entry answered now.
        if (mapped_ && offset >= nextFillReport_) {
            reportFilling(offset);
        }
        return SkinName(block_ + offset, kSkinNameSize);
    }
    // Every entry, in order: the bytes of the table as the file holds it.
    std::span<const unsigned char> bytes() const { return {block_, size_}; }

private:
    void reportFilling(std::size_t offset);

    unsigned char* block_ = nullptr;
    std::size_t size_ = 0;
    bool mapped_ = false; // taken from the system in large pages rather than from the heap
    std::uint32_t count_ = 0;
    std::size_t nextFillReport_ = 0; // the offset at which the filling is next reported
};

} // namespace pathmend
