// The model file as a buffered byte stream: opened for update with a read-only fallback, moved
// with 1-based absolute positions, read as little-endian 32-bit values and fixed text fields.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "io/file_result.h"
#include "io/platform_file.h"

namespace pathmend {

class ModelFile {
public:
    static constexpr std::size_t kBufferSize = 8192;

    ModelFile() = default;
    ~ModelFile();
    ModelFile(const ModelFile&) = delete;
    ModelFile& operator=(const ModelFile&) = delete;

    // Tries, in order: the existing file for reading and writing; a new empty file when no file
    // of that name exists in any letter case (never for a wildcard name); the existing file for
    // reading only.
    FileResult open(std::string_view path);
    // Position 1 is the first byte. Positions of 0 and below fail with ioError.
    FileResult seek(std::int32_t position);
    // Missing bytes at the end of the file read as zero.
    FileResult readInt32(std::uint32_t& value);
    // Reads size - 1 bytes, zero-fills what the file did not have, and stores a zero byte
    // right after the bytes read.
    FileResult readField(unsigned char* buffer, std::size_t size);
    // Writes the buffer's first size - 1 bytes exactly as they stand.
    FileResult writeField(const unsigned char* buffer, std::size_t size);
    // ioError when any written byte could not reach the file.
    FileResult close();

    bool isOpen() const { return handle_ != platform_file::kNoHandle; }
    bool isReadOnly() const { return readOnly_; }
    // Why the last failed write, flush or close failed, in the system's words.
    const std::string& failureReason() const { return failureReason_; }

private:
    enum class BufferUse { none, reading, writing };

    std::size_t readBytes(unsigned char* destination, std::size_t size);
    bool writeBytes(const unsigned char* source, std::size_t size);
    bool flushWrites();
    bool moveHandleTo(std::int64_t offset);

    platform_file::Handle handle_ = platform_file::kNoHandle;
    bool readOnly_ = false;
    bool writesLost_ = false;
    std::string failureReason_;
    std::string readOnlyReason_;

    std::int64_t position_ = 0;     // where the next transfer takes place
    std::int64_t handleOffset_ = 0; // where the platform handle stands
    BufferUse use_ = BufferUse::none;
    std::int64_t bufferOffset_ = 0; // file offset of buffer_[0]
    std::size_t bufferLength_ = 0;
    std::array<unsigned char, kBufferSize> buffer_{};
};

} // namespace pathmend
