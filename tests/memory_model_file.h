// An in-memory model file for unit tests: the file's bytes in a string, every write recorded,
// and failures on demand (an open that finds nothing, the n-th seek, a write that runs out of
// room part way, the close, a file changed behind the job's back).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <optional>
#include <string>
#include <vector>

#include "io/model_file.h"

namespace pathmend::testing {

class MemoryModelFile final : public ModelFile {
public:
    explicit MemoryModelFile(std::string contents) : bytes(std::move(contents)) {}

    struct Write {
        std::int64_t offset;
        std::string bytes;
    };

    // The file's contents, as the job leaves them.
    std::string bytes;
    // Set before the job runs.
    bool openFails = false;
    int failingSeekCall = 0;  // this call of seek (counted from 1) fails; 0 for none
    // Writes store this many bytes in all; the write that reaches past them stores what fits and
    // fails, as on a full device.
    std::size_t roomForBytes = SIZE_MAX;
    bool closeFails = false;  // the close (with its flush and sync) fails
    bool changedSinceOpen = false;
    bool readFromStandardInput = false; // standard input is this very file
    std::string failingState;           // why the file's state could not be read at the open
    // The size the open reports, when it is not the length of `bytes` (a sparse file far larger
    // than the test could hold).
    std::optional<std::uint64_t> sizeOnDisk;
    std::string failure = "No space left on device"; // the reason a failed write or close gives

    // What the job did.
    std::string openedPath;
    std::vector<Write> writes; // the writes that reached the file, in order
    int seekCalls = 0;
    int writeCalls = 0;
    mutable int changeChecks = 0;
    int closeCalls = 0;
    bool isOpen = false;

    [[nodiscard]] FileResult open(std::string_view path) override
    {
        openedPath = path;
        if (isOpen) {
            return FileResult::badCall;
        }
        if (openFails) {
            return FileResult::notFound;
        }
        isOpen = true;
        position_ = 0;
        sizeAtOpen_ = failingState.empty() ? sizeOnDisk.value_or(bytes.size()) : 0;
        writes.clear();
        return FileResult::ok;
    }

    [[nodiscard]] FileResult seek(std::int32_t position) override
    {
        if (!isOpen) {
            return FileResult::badCall;
        }
        ++seekCalls;
        if (position < 1 || seekCalls == failingSeekCall) {
            return FileResult::ioError;
        }
        position_ = static_cast<std::size_t>(position) - 1;
        return FileResult::ok;
    }

    [[nodiscard]] FileResult readInt32(std::uint32_t& value) override
    {
        if (!isOpen) {
            return FileResult::badCall;
        }
        value = 0;
        for (unsigned shift = 0; shift < 32; shift += 8) {
            value |= static_cast<std::uint32_t>(nextByte()) << shift;
        }
        return FileResult::ok;
    }

    [[nodiscard]] FileResult readField(unsigned char* buffer, std::size_t size) override
    {
        if (!isOpen || size == 0) {
            return FileResult::badCall;
        }
        // As on disk: what the file has, zeros for the rest, and a zero right after the bytes.
        const std::size_t wanted = size - 1;
        const std::size_t got = position_ < bytes.size() ? std::min(wanted, bytes.size() - position_) : 0;
        std::memcpy(buffer, bytes.data() + std::min(position_, bytes.size()), got);
        std::memset(buffer + got, 0, wanted - got);
        buffer[got] = 0;
        position_ += got;
        return FileResult::ok;
    }

    [[nodiscard]] FileResult writeBlock(std::span<const unsigned char> block) override
    {
        if (!isOpen) {
            return FileResult::badCall;
        }
        ++writeCalls;
        const std::size_t taken = std::min(block.size(), roomForBytes);
        roomForBytes -= taken;
        if (taken > 0) {
            const std::string data(reinterpret_cast<const char*>(block.data()), taken);
            if (bytes.size() < position_ + data.size()) {
                bytes.resize(position_ + data.size(), '\0');
            }
            bytes.replace(position_, data.size(), data);
            writes.push_back({static_cast<std::int64_t>(position_), data});
        }
        position_ += block.size();
        if (taken < block.size()) {
            failureReason_ = failure;
            return FileResult::ioError;
        }
        return FileResult::ok;
    }

    [[nodiscard]] FileResult close() override
    {
        if (!isOpen) {
            return FileResult::badCall;
        }
        ++closeCalls;
        isOpen = false;
        if (closeFails) {
            failureReason_ = failure;
            return FileResult::ioError;
        }
        return failureReason_.empty() ? FileResult::ok : FileResult::ioError;
    }

    const std::string& failureReason() const override { return failureReason_; }
    std::uint64_t sizeAtOpen() const override { return sizeAtOpen_; }
    const std::string& stateFailure() const override { return failingState; }
    [[nodiscard]] bool unchangedSinceOpen() const override
    {
        ++changeChecks;
        return isOpen && !changedSinceOpen;
    }
    bool hasWrittenBytes() const override { return !writes.empty(); }
    [[nodiscard]] bool isStandardInput() const override { return isOpen && readFromStandardInput; }

private:
    unsigned char nextByte()
    {
        if (position_ >= bytes.size()) {
            return 0;
        }
        return static_cast<unsigned char>(bytes[position_++]);
    }

    std::size_t position_ = 0;
    std::uint64_t sizeAtOpen_ = 0;
    std::string failureReason_;
};

} // namespace pathmend::testing
