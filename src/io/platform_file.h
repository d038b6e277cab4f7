// Raw file handles of the platform, below the model file's own buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pathmend::platform_file {

// An open file of the platform. Its number means something only to the platform's own file.
struct Handle {
    std::int64_t number = -1;
    bool operator==(const Handle&) const = default;
};
inline constexpr Handle kNoHandle{};

enum class OpenWay {
    readWriteExisting, // the file must exist; neither created nor truncated
    createNew,         // only when nothing exists at the path
    readOnlyExisting,
};

// Opens a regular file; anything else (a directory, a device, a pipe) is refused. On failure
// returns kNoHandle and sets `failure` to the system's reason.
Handle open(const std::string& path, OpenWay way, std::string& failure);

// Bytes transferred, 0 at the end of the file, or -1 on an error (reason in `failure`).
std::int64_t read(Handle handle, unsigned char* buffer, std::size_t size);
std::int64_t write(Handle handle, const unsigned char* buffer, std::size_t size, std::string& failure);
bool seek(Handle handle, std::int64_t offset);
bool close(Handle handle, std::string& failure);

} // namespace pathmend::platform_file
