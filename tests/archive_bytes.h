// Small archives built in memory for the tests: a pak from (name, bytes) pairs laid out as usual
// (header, members, directory at the end), and a zip whose members are stored or deflated.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <zlib.h>

namespace pathmend::testing {

inline void putLittleEndian(std::string& out, std::uint64_t value, unsigned bytes)
{
    // A field wider than the value (several zero fields written at once) is padded with zeros.
    for (unsigned i = 0; i < bytes; ++i) {
        out += static_cast<char>(i < 8 ? (value >> (8 * i)) & 0xFFU : 0U);
    }
}

inline void setLittleEndian32(std::string& out, std::size_t at, std::uint32_t value)
{
    for (unsigned i = 0; i < 4; ++i) {
        out[at + i] = static_cast<char>((value >> (8 * i)) & 0xFFU);
    }
}

using Members = std::vector<std::pair<std::string, std::string>>;

// The pak's directory entries start at pakDirectoryOffset(bytes).
inline std::string pakBytes(const Members& members)
{
    std::string out = "PACK";
    out.append(8, '\0');
    std::string directory;
    for (const auto& [name, bytes] : members) {
        std::string field = name;
        field.resize(56, '\0');
        directory += field;
        putLittleEndian(directory, out.size(), 4);
        putLittleEndian(directory, bytes.size(), 4);
        out += bytes;
    }
    setLittleEndian32(out, 4, static_cast<std::uint32_t>(out.size()));
    setLittleEndian32(out, 8, static_cast<std::uint32_t>(directory.size()));
    return out + directory;
}

inline std::size_t pakDirectoryOffset(const std::string& pak)
{
    return static_cast<unsigned char>(pak[4]) | static_cast<std::size_t>(static_cast<unsigned char>(pak[5])) << 8U;
}

struct ZipMember {
    std::string name;
    std::string bytes;
    std::uint16_t method = 8; // 0 stored, 8 deflated; any other number is written as stored bytes
    std::uint16_t flags = 0;
};

inline std::string rawDeflate(const std::string& bytes)
{
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data())); // NOLINT
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data()); // NOLINT
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

inline std::string zipBytes(const std::vector<ZipMember>& members)
{
    std::string out;
    std::string directory;
    for (const ZipMember& member : members) {
        const std::string packed = member.method == 8 ? rawDeflate(member.bytes) : member.bytes;
        const auto crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(member.bytes.data()), static_cast<uInt>(member.bytes.size()))); // NOLINT
        const std::size_t localAt = out.size();
        std::string common;
        putLittleEndian(common, 20, 2); // version needed
        putLittleEndian(common, member.flags, 2);
        putLittleEndian(common, member.method, 2);
        putLittleEndian(common, 0, 4); // time and date
        putLittleEndian(common, crc, 4);
        putLittleEndian(common, packed.size(), 4);
        putLittleEndian(common, member.bytes.size(), 4);
        putLittleEndian(common, member.name.size(), 2);
        putLittleEndian(common, 0, 2); // extra length
        putLittleEndian(out, 0x04034b50, 4);
        out += common + member.name + packed;
        putLittleEndian(directory, 0x02014b50, 4);
        putLittleEndian(directory, 20, 2); // version made by
        directory += common;
        putLittleEndian(directory, 0, 2 + 2 + 2 + 4); // comment length, disk, internal and external attributes
        putLittleEndian(directory, localAt, 4);
        directory += member.name;
    }
    const std::size_t directoryAt = out.size();
    out += directory;
    putLittleEndian(out, 0x06054b50, 4);
    putLittleEndian(out, 0, 4); // this disk, the directory's disk
    putLittleEndian(out, members.size(), 2);
    putLittleEndian(out, members.size(), 2);
    putLittleEndian(out, directory.size(), 4);
    putLittleEndian(out, directoryAt, 4);
    putLittleEndian(out, 0, 2); // comment length
    return out;
}

} // namespace pathmend::testing
