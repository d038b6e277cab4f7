// Large zero-filled blocks on Windows: committed with VirtualAlloc, whose pages read as zero and
// cost nothing until first written. Large pages need a privilege ordinary users lack, so the block
// keeps the usual page size; it is still aligned as the header promises.
#include "model_file/memory.h"

#include <cstdint>
#include <windows.h>

namespace pathmend::platform_memory {

unsigned char* mapZeroedBlock(std::size_t size)
{
    if (size == 0 || size > SIZE_MAX - kLargePageSize) {
        return nullptr;
    }
    // Reserve one large page more than needed and commit the aligned part of it; the whole
    // reservation is given back at once through its base address.
    auto* const base = static_cast<unsigned char*>(::VirtualAlloc(nullptr, size + kLargePageSize, MEM_RESERVE, PAGE_NOACCESS));
    if (base == nullptr) {
        return nullptr;
    }
    const auto address = reinterpret_cast<std::uintptr_t>(base);
    unsigned char* const block = base + (kLargePageSize - address % kLargePageSize) % kLargePageSize;
    if (::VirtualAlloc(block, size, MEM_COMMIT, PAGE_READWRITE) == nullptr) {
        ::VirtualFree(base, 0, MEM_RELEASE);
        return nullptr;
    }
    return block;
}

// Nothing is backed ahead here: each page is backed by its first write.
void fillingAt(const unsigned char* /*block*/, std::size_t /*offset*/) {}

void unmapBlock(unsigned char* block, std::size_t size)
{
    static_cast<void>(size);
    MEMORY_BASIC_INFORMATION info{};
    if (block != nullptr && ::VirtualQuery(block, &info, sizeof info) != 0) {
        ::VirtualFree(info.AllocationBase, 0, MEM_RELEASE);
    }
}

} // namespace pathmend::platform_memory
