// Large zero-filled blocks on POSIX: an anonymous private mapping trimmed to a large-page
// boundary; on Linux the mapping is marked for transparent huge pages (madvise), which the
// system may ignore, and a large block is backed with memory ahead of its first writes by a
// second thread, a bounded window ahead of where the caller fills it.
#include "model_file/memory.h"

#include <atomic>
#include <cstdint>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>

namespace pathmend::platform_memory {

namespace {

// Whole large pages: the last one is mapped in full, so the system can back it with a large page
// too.
std::size_t mappedSize(std::size_t size)
{
    return (size + kLargePageSize - 1) / kLargePageSize * kLargePageSize;
}

// The system clears every page it hands out, and the first touch of memory the process has not
// had before costs far more than the writes that follow, most of all after the machine has
// been idle. For a block of this size or more, a second thread asks for the pages in order from
// the block's start while the caller fills it from the start too, so the clearing happens
// mostly beside the caller's work instead of inside it. The thread keeps within the window
// ahead of the caller: a table of millions of entries whose first answer is slow in coming
// must not take its whole size in memory before it.
constexpr std::size_t kBackedAheadFrom = 4 * kLargePageSize;

// Backs one block at a time. MADV_POPULATE_WRITE (Linux 5.14 on) makes the pages present and
// writable without changing a byte of them, so the caller may write into the block meanwhile.
class BackingAhead {
public:
    void start([[maybe_unused]] unsigned char* block, [[maybe_unused]] std::size_t length)
    {
#ifdef MADV_POPULATE_WRITE
        stop();
        block_ = block;
        length_ = length;
        stopRequested_.store(false, std::memory_order_relaxed);
        reachPages_.store(pagesUpTo(kBackingWindow), std::memory_order_relaxed);
        // The thread blocks every signal, so that a signal for the process always reaches the
        // main thread, which holds the ending ones while it writes the model file.
        sigset_t all;
        sigset_t previous;
        sigfillset(&all);
        pthread_attr_t attributes;
        if (pthread_attr_init(&attributes) != 0) {
            return;
        }
        static_cast<void>(pthread_attr_setstacksize(&attributes, kStackSize));
        pthread_sigmask(SIG_SETMASK, &all, &previous);
        running_ = pthread_create(&thread_, &attributes, &BackingAhead::run, this) == 0;
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        pthread_attr_destroy(&attributes);
#endif
    }

    // Ends the thread at its next large page and waits for it: afterwards the block may go.
    void stop()
    {
        if (!running_) {
            return;
        }
        stopRequested_.store(true, std::memory_order_relaxed);
        // A new value wakes a thread that waits for the caller to move on.
        reachPages_.store(UINT32_MAX, std::memory_order_release);
        reachPages_.notify_one();
        pthread_join(thread_, nullptr);
        running_ = false;
    }

    // The caller fills at `offset`: pages up to the window past it may be backed.
    void allowUpTo(std::size_t offset)
    {
        const std::uint32_t pages = pagesUpTo(offset + kBackingWindow);
        if (running_ && pages > reachPages_.load(std::memory_order_relaxed)) {
            reachPages_.store(pages, std::memory_order_release);
            reachPages_.notify_one();
        }
    }

    bool isBacking(const unsigned char* block) const { return running_ && block == block_; }

private:
    static constexpr std::size_t kStackSize = std::size_t{64} * 1024;

    // Large pages that lie wholly below `offset`.
    static std::uint32_t pagesUpTo(std::size_t offset)
    {
        const std::size_t pages = offset / kLargePageSize;
        return pages < UINT32_MAX ? static_cast<std::uint32_t>(pages) : UINT32_MAX - 1;
    }

    static void* run(void* self)
    {
        static_cast<BackingAhead*>(self)->backPages();
        return nullptr;
    }

    void backPages()
    {
#ifdef MADV_POPULATE_WRITE
        std::uint32_t page = 0;
        for (std::size_t at = 0; at < length_; at += kLargePageSize, ++page) {
            // Waits while this page lies beyond the window ahead of the caller.
            std::uint32_t reach = reachPages_.load(std::memory_order_acquire);
            while (page >= reach && !stopRequested_.load(std::memory_order_relaxed)) {
                reachPages_.wait(reach, std::memory_order_acquire);
                reach = reachPages_.load(std::memory_order_acquire);
            }
            if (stopRequested_.load(std::memory_order_relaxed)) {
                return;
            }
            // A failure (an old kernel, no memory left) only leaves the pages to the caller's
            // own first writes.
            if (::madvise(block_ + at, kLargePageSize, MADV_POPULATE_WRITE) != 0) {
                return;
            }
        }
#endif
    }

    unsigned char* block_ = nullptr;
    std::size_t length_ = 0;
    std::atomic<bool> stopRequested_{false};
    // How many large pages from the block's start the thread may back: a 32-bit count, which
    // the system can wait on directly.
    std::atomic<std::uint32_t> reachPages_{0};
    pthread_t thread_{};
    bool running_ = false;
};

BackingAhead& backingAhead()
{
    static BackingAhead instance;
    return instance;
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
    if (length >= kBackedAheadFrom) {
        backingAhead().start(block, length);
    }
    return block;
}

void fillingAt(const unsigned char* block, std::size_t offset)
{
    if (backingAhead().isBacking(block)) {
        backingAhead().allowUpTo(offset);
    }
}

void unmapBlock(unsigned char* block, std::size_t size)
{
    if (block == nullptr) {
        return;
    }
    if (backingAhead().isBacking(block)) {
        backingAhead().stop();
    }
    ::munmap(block, mappedSize(size));
}

} // namespace pathmend::platform_memory
