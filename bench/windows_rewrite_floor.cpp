// The floor of a durable rewrite on Windows, for bench/windows_rewrite.py: what any program that
// renames skins in place and flushes each model to the storage pays under the system it runs on
// (under Wine, Wine's own cost per file), with nothing pathmend-batch adds: no journal, no lock,
// no state checks, no summary.
//
//   windows_rewrite_floor OLD NEW DIR
//
// Walks DIR (FindFirstFileExW, subdirectories included) for files ending in .md2; opens each for
// reading and writing, reads its header and skin table, replaces the first OLD in each name by
// NEW (the same length), writes the table back when it changed, and hands the handle to one of
// four threads that flush it (FlushFileBuffers) and close it. Prints the number of models
// rewritten after every flush is done; a failed call stops it with status 2.
//
// It is built (MinGW-w64) and run by bench/run.sh only, on the trees bench/windows_rewrite.py
// makes.
#include <windows.h>

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kHeaderSize = 68;
constexpr std::size_t kNameSize = 64;
constexpr std::size_t kSkinCountAt = 20;
constexpr std::size_t kSkinTableAt = 44;
constexpr std::size_t kFlushThreads = 4;

[[noreturn]] void fail(const char* what, const std::wstring& path)
{
    std::fprintf(stderr, "windows_rewrite_floor: %s failed (error %lu): %ls\n", what, ::GetLastError(), path.c_str());
    std::exit(2);
}

std::uint32_t littleEndian(const unsigned char* bytes)
{
    return bytes[0] | (std::uint32_t{bytes[1]} << 8U) | (std::uint32_t{bytes[2]} << 16U)
        | (std::uint32_t{bytes[3]} << 24U);
}

// Flushes and closes the handles given to it on a few threads; wait() returns once all are done.
class Flushes {
public:
    Flushes()
    {
        for (std::size_t i = 0; i < kFlushThreads; ++i) {
            threads_.emplace_back([this] { run(); });
        }
    }

    void add(HANDLE handle)
    {
        const std::lock_guard lock(mutex_);
        waiting_.push_back(handle);
        arrived_.notify_one();
    }

    void wait()
    {
        {
            const std::lock_guard lock(mutex_);
            ending_ = true;
            arrived_.notify_all();
        }
        for (std::thread& thread : threads_) {
            thread.join();
        }
    }

private:
    void run()
    {
        for (;;) {
            HANDLE handle = nullptr;
            {
                std::unique_lock lock(mutex_);
                arrived_.wait(lock, [this] { return ending_ || !waiting_.empty(); });
                if (waiting_.empty()) {
                    return;
                }
                handle = waiting_.front();
                waiting_.pop_front();
            }
            if (::FlushFileBuffers(handle) == 0) {
                fail("FlushFileBuffers", L"(a rewritten model)");
            }
            ::CloseHandle(handle);
        }
    }

    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<HANDLE> waiting_;
    bool ending_ = false;
    std::vector<std::thread> threads_;
};

struct Rewrite {
    std::string oldText;
    std::string newText;
    Flushes flushes;
    unsigned long rewritten = 0;
};

void readExactly(HANDLE file, std::uint64_t offset, unsigned char* into, DWORD size, const std::wstring& path)
{
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32U);
    DWORD got = 0;
    if (::ReadFile(file, into, size, &got, &at) == 0 || got != size) {
        fail("ReadFile", path);
    }
}

void rewriteModel(const std::wstring& path, Rewrite& rewrite)
{
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        fail("CreateFileW", path);
    }
    unsigned char header[kHeaderSize];
    readExactly(file, 0, header, kHeaderSize, path);
    if (std::memcmp(header, "IDP2", 4) != 0) {
        fail("the model's check", path);
    }
    const std::uint32_t skins = littleEndian(header + kSkinCountAt);
    const std::uint32_t tableAt = littleEndian(header + kSkinTableAt);
    std::vector<unsigned char> table(std::size_t{skins} * kNameSize);
    readExactly(file, tableAt, table.data(), static_cast<DWORD>(table.size()), path);
    bool changed = false;
    for (std::uint32_t skin = 0; skin < skins; ++skin) {
        char* name = reinterpret_cast<char*>(table.data()) + std::size_t{skin} * kNameSize; // NOLINT
        char* found = std::strstr(name, rewrite.oldText.c_str());
        if (found != nullptr) {
            std::memcpy(found, rewrite.newText.data(), rewrite.newText.size());
            changed = true;
        }
    }
    if (!changed) {
        ::CloseHandle(file);
        return;
    }
    OVERLAPPED at{};
    at.Offset = tableAt;
    DWORD put = 0;
    if (::WriteFile(file, table.data(), static_cast<DWORD>(table.size()), &put, &at) == 0 || put != table.size()) {
        fail("WriteFile", path);
    }
    rewrite.flushes.add(file);
    ++rewrite.rewritten;
}

void walk(const std::wstring& directory, Rewrite& rewrite)
{
    WIN32_FIND_DATAW entry{};
    const HANDLE listing = ::FindFirstFileExW((directory + L"\\*").c_str(), FindExInfoBasic, &entry,
                                              FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (listing == INVALID_HANDLE_VALUE) {
        fail("FindFirstFileExW", directory);
    }
    do {
        const std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..") {
            continue;
        }
        const std::wstring path = directory + L"\\" + name;
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            walk(path, rewrite);
        } else if (name.size() > 4 && _wcsicmp(name.c_str() + name.size() - 4, L".md2") == 0) {
            rewriteModel(path, rewrite);
        }
    } while (::FindNextFileW(listing, &entry) != 0);
    ::FindClose(listing);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4 || std::strlen(argv[1]) != std::strlen(argv[2]) || std::strlen(argv[1]) == 0) {
        std::fprintf(stderr, "usage: windows_rewrite_floor OLD NEW DIR (OLD and NEW of the same length)\n");
        return 2;
    }
    Rewrite rewrite;
    rewrite.oldText = argv[1];
    rewrite.newText = argv[2];
    const std::string root = argv[3];
    walk(std::wstring(root.begin(), root.end()), rewrite);
    rewrite.flushes.wait();
    std::printf("rewrote %lu models\n", rewrite.rewritten);
    return 0;
}
