// Large zero-filled blocks on POSIX: an anonymous private mapping trimmed to a large-page
// boundary; on Linux the mapping is marked for transparent huge pages (madvise), which the
// system may ignore.
#include "io/memory.h"

#include <cstdint>
#include <sys/mman.h>

namespace pathmend::platform_memory {

namespace {

// Whole large pages: the last one is mapped in full, so the system can back it with a large page
// too.
std::size_t mappedSize(std::size_t size)
{
    return (size + kLargePageSize - 1) / kLargePageSize * kLargePageSize;
}

} // namespace

unsigned char* mapZeroedBlock(std::size_t size)
{
    if (size == 0 || size > SIZE_MAX - 2 * kLargePageSize) {
        return nullptr;
    }
    const std::size_t length = mappedSize(size);
    // One large page more than needed, so that a boundary lies within the first one; the parts
    // before that boundary and after the block are given back at once.
    const std::size_t reserved = length + kLargePageSize;
    void* mapping = ::mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) {
        return nullptr;
    }
    auto* const start = static_cast<unsigned char*>(mapping);
    const auto address = reinterpret_cast<std::uintptr_t>(mapping);
    const std::size_t head = (kLargePageSize - address % kLargePageSize) % kLargePageSize;
    unsigned char* const block = start + head;
    if (head > 0) {
        ::munmap(start, head);
    }
    if (reserved - head > length) {
        ::munmap(block + length, reserved - head - length);
    }
#ifdef MADV_HUGEPAGE
    // Linux only; elsewhere the block simply keeps the usual page size.
    static_cast<void>(::madvise(block, length, MADV_HUGEPAGE));
#endif
    return block;
}

void unmapBlock(unsigned char* block, std::size_t size)
{
    if (block != nullptr) {
        ::munmap(block, mappedSize(size));
    }
}

} // namespace pathmend::platform_memory
