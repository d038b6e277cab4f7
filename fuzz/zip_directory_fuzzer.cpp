// A zip archive's central directory read, and each of its members unpacked, from hostile bytes.
//
// Input layout: the archive's bytes after its first two; "PK" is put in front, so every input is
// read as a zip.
//
// What must hold: an accepted directory names no member with an unsound name; a member that
// unpacks has exactly the size the directory gives and the CRC-32 it gives (computed here again);
// nothing reads or allocates past what the input bounds.
#include <cstdint>
#include <string>
#include <vector>

#include <zlib.h>

#include "archive/archive_reader.h"
#include "fuzz_support.h"

using pathmend::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<unsigned char> zip = {'P', 'K'};
    zip.insert(zip.end(), data, data + size);
    pathmend::archive::MemoryArchiveBytes bytes(zip);
    pathmend::archive::ArchiveDirectory directory;
    if (!pathmend::archive::readArchiveDirectory(bytes, directory).empty()) {
        check(directory.entries.empty(), "a refused archive still has entries");
        return 0;
    }
    for (const pathmend::archive::ArchiveEntry& entry : directory.entries) {
        check(pathmend::archive::nameProblem(entry.name).empty(), "an unsound name was accepted");
        check(entry.offset < directory.directoryOffset, "a member starts past the directory");
        std::vector<unsigned char> unpacked;
        if (!pathmend::archive::readZipMember(bytes, directory, entry, unpacked).empty()) {
            continue;
        }
        check(unpacked.size() == entry.size, "a member unpacked to another size");
        const uLong crc = crc32_z(crc32(0L, Z_NULL, 0), unpacked.data(), unpacked.size());
        check(crc == entry.crc, "a member unpacked to bytes of another CRC-32");
    }
    return 0;
}
