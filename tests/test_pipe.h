// A pipe between two C runtime descriptors, for tests that feed standard-input readers.
#pragma once

#include <cstddef>
#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

namespace pathmend::testing {

// Owns both descriptors, and copying is deleted because two owners would close the same numbers
// twice.
class TestPipe {
public:
    TestPipe()
    {
#ifdef _WIN32
        constexpr unsigned int kCapacity = 1U << 16U;
        // Binary mode keeps the runtime from translating line ends, so the reader gets the bytes
        // as sent.
        ok_ = ::_pipe(ends_, kCapacity, _O_BINARY) == 0;
#else
        ok_ = ::pipe(ends_) == 0;
#endif
    }
    ~TestPipe()
    {
        closeWriteEnd();
        closeEnd(ends_[0]);
    }
    TestPipe(const TestPipe&) = delete;
    TestPipe& operator=(const TestPipe&) = delete;

    bool ok() const { return ok_; }
    int readEnd() const { return ends_[0]; }

    // Writes every byte (blocking while the pipe is full); false when a write fails.
    bool send(const std::string& bytes)
    {
        // A write may take just part of the bytes, so the loop continues from what is done. Empty
        // input succeeds without a write.
        std::size_t done = 0;
        while (done < bytes.size()) {
            const std::size_t rest = bytes.size() - done;
#ifdef _WIN32
            const int put = ::_write(ends_[1], bytes.data() + done, static_cast<unsigned int>(rest));
#else
            const auto put = ::write(ends_[1], bytes.data() + done, rest);
#endif
            if (put <= 0) {
                return false;
            }
            done += static_cast<std::size_t>(put);
        }
        return true;
    }

    // A reader meets the end of input once the write end is closed.
    void closeWriteEnd() { closeEnd(ends_[1]); }

private:
    static void closeEnd(int& fd)
    {
        if (fd >= 0) {
#ifdef _WIN32
            ::_close(fd);
#else
            ::close(fd);
#endif
            // Marking the end closed makes a second call harmless, as when the destructor follows
            // closeWriteEnd(); the number may by then belong to another file.
            fd = -1;
        }
    }

    int ends_[2] = {-1, -1};
    bool ok_ = false;
};

} // namespace pathmend::testing
