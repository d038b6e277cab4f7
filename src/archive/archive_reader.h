// An archive's directory read from its bytes, whichever kind it is (told by its first bytes), and
// a zip member's bytes unpacked. The bytes come through ArchiveBytes: a file on disk in the
// programs, memory in the tests and fuzz targets.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_entry.h"

namespace pathmend::archive {

enum class ArchiveKind { pak, zip };

// True when a file of this name is read as an archive: it ends in .pak, .pk3, .pk4, .pkz or .zip
// (ASCII letter case ignored).
bool hasArchiveSuffix(std::string_view name);

class ArchiveBytes {
public:
    virtual ~ArchiveBytes() = default;
    virtual std::uint64_t size() const = 0;
    // True when all of destination.size() bytes from `offset` were read.
    virtual bool readAt(std::uint64_t offset, std::span<unsigned char> destination) = 0;
};

// Bytes held in memory.
class MemoryArchiveBytes final : public ArchiveBytes {
public:
    explicit MemoryArchiveBytes(std::span<const unsigned char> bytes) : bytes_(bytes) {}
    std::uint64_t size() const override { return bytes_.size(); }
    bool readAt(std::uint64_t offset, std::span<unsigned char> destination) override;

private:
    std::span<const unsigned char> bytes_;
};

struct ArchiveDirectory {
    ArchiveKind kind = ArchiveKind::pak;
    std::vector<ArchiveEntry> entries; // in directory order
    std::uint64_t directoryOffset = 0;
};

// Reads the directory: empty when the archive is sound, otherwise why it is refused.
std::string readArchiveDirectory(ArchiveBytes& bytes, ArchiveDirectory& directory);

// A zip member's unpacked bytes. Empty on success, otherwise why they cannot be had.
std::string readZipMember(ArchiveBytes& bytes, const ArchiveDirectory& directory, const ArchiveEntry& entry,
                          std::vector<unsigned char>& unpacked);

} // namespace pathmend::archive
