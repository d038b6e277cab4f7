// The search for the first byte below a bound, in vectors, against a byte-by-byte search; and the
// short copy at every length it takes.
#include "answers/byte_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace pathmend {
namespace {

std::size_t bytewise(const std::vector<unsigned char>& bytes, std::size_t from, unsigned char bound)
{
    std::size_t at = from;
    while (at < bytes.size() && bytes[at] >= bound) {
        ++at;
    }
    return at;
}

using Search = std::size_t (*)(const unsigned char*, std::size_t, std::size_t, unsigned char);

struct NamedSearch {
    const char* name;
    Search search;
};

const NamedSearch kSearches[] = {
    {"byte by byte", byte_scan::firstByteBelowBytewise},
#if defined(__SSE2__)
    {"vectors", byte_scan::firstByteBelowInVectors},
#endif
    {"the program's", byte_scan::firstByteBelow},
};

TEST(FirstByteBelow, FindsTheSameByteAsALookAtEachByte)
{
    // Every start and length up to 80 bytes, with bytes just below, at and above each bound and
    // high bytes that a quick test may pick: the first marked byte, and none when there is none.
    std::uint32_t seed = 99;
    auto next = [&seed] {
        seed = seed * 1664525U + 1013904223U;
        return seed >> 8U;
    };
    for (const unsigned char bound : {static_cast<unsigned char>(1), static_cast<unsigned char>(',' + 1),
                                      static_cast<unsigned char>(128)}) {
        const unsigned char near[] = {0, static_cast<unsigned char>(bound - 1), bound, static_cast<unsigned char>(bound + 1),
                                      0x7F, 0x80, static_cast<unsigned char>(0x80 + bound), 0xFF, 'a', 'z'};
        for (int round = 0; round < 4000; ++round) {
            std::vector<unsigned char> bytes(next() % 81);
            const unsigned rare = 1 + next() % 40; // how seldom a byte below the bound comes
            for (unsigned char& byte : bytes) {
                byte = near[next() % sizeof near];
                if (byte < bound && next() % rare != 0) {
                    byte = 'q';
                }
            }
            const std::size_t from = bytes.empty() ? 0 : next() % (bytes.size() + 1);
            for (const NamedSearch& search : kSearches) {
                ASSERT_EQ(search.search(bytes.data(), bytes.size(), from, bound), bytewise(bytes, from, bound))
                    << search.name << ": bound " << int{bound} << " size " << bytes.size() << " from " << from
                    << " round " << round;
            }
        }
    }
}

TEST(CopyShortRun, CopiesExactlyTheBytesAskedForAtEveryLength)
{
    std::vector<unsigned char> source(64);
    for (std::size_t i = 0; i < source.size(); ++i) {
        source[i] = static_cast<unsigned char>('A' + i);
    }
    for (std::size_t size = 1; size <= 64; ++size) {
        std::vector<unsigned char> destination(66, '.');
        byte_scan::copyShortRun(destination.data() + 1, source.data(), size);
        std::vector<unsigned char> expected(66, '.');
        std::copy_n(source.begin(), size, expected.begin() + 1);
        ASSERT_EQ(destination, expected) << size;
    }
}

} // namespace
} // namespace pathmend
