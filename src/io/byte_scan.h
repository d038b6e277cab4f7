// Finding the first byte below a bound in a run of bytes, sixteen or eight bytes at a time (the
// search under the answer field cutter and the name-length look-ups of 64-byte skin names), and
// copying a short run of bytes in a few moves.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pathmend::byte_scan {

// Eight bytes as a little-endian value, so that the first byte is the lowest one on any machine.
inline std::uint64_t loadLittleEndian(const unsigned char* bytes)
{
    std::uint64_t value = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&value, bytes, sizeof value);
    } else {
        for (int i = 7; i >= 0; --i) {
            value = value << 8U | bytes[i];
        }
    }
    return value;
}

// The index of the first byte in [from, size) whose value is below `bound` (1 to 128), or size
// when there is none. bound 1 finds the first zero byte. This one works on any machine, with
// 64-bit words.
inline std::size_t firstByteBelowInWords(const unsigned char* bytes, std::size_t size, std::size_t from,
                                         unsigned char bound)
{
    constexpr std::uint64_t kEveryByte = 0x0101010101010101U;
    constexpr std::uint64_t kEveryHighBit = 0x8080808080808080U;
    // The high bit of each byte below the bound (a byte of 128 or more has its own high bit set,
    // so ~word clears its mark). A borrow can only mark bytes after a marked one, so the lowest
    // mark is exact.
    const auto marks = [bound](std::uint64_t word) { return (word - kEveryByte * bound) & ~word & kEveryHighBit; };
    const auto firstMarked = [](std::uint64_t below) { return static_cast<std::size_t>(std::countr_zero(below)) / 8; };
    if (size - from < 8) {
        std::size_t at = from;
        while (at < size && bytes[at] >= bound) {
            ++at;
        }
        return at;
    }
    std::size_t at = from;
    // Sixteen bytes a round, as two words. A quick test first: without the ~word of marks(), a
    // byte below the bound still sets its high bit (nothing below it borrows, and the bound is at
    // most 128), and so does a byte of 128 + bound or more; only a round the quick test picks is
    // looked at exactly, and a round of high bytes alone goes on.
    for (; size - at >= 16; at += 16) {
        const std::uint64_t firstWord = loadLittleEndian(bytes + at);
        const std::uint64_t secondWord = loadLittleEndian(bytes + at + 8);
        if ((((firstWord - kEveryByte * bound) | (secondWord - kEveryByte * bound)) & kEveryHighBit) == 0) {
            continue;
        }
        const std::uint64_t first = marks(firstWord);
        const std::uint64_t second = marks(secondWord);
        if ((first | second) != 0) {
            return at + (first != 0 ? firstMarked(first) : 8 + firstMarked(second));
        }
    }
    if (size - at >= 8) {
        const std::uint64_t below = marks(loadLittleEndian(bytes + at));
        if (below != 0) {
            return at + firstMarked(below);
        }
        at += 8;
    }
    if (at == size) {
        return size;
    }
    // The last eight bytes, overlapping some already passed: those hold no mark, so the lowest
    // mark is again the first byte below the bound.
    const std::uint64_t below = marks(loadLittleEndian(bytes + size - 8));
    return below != 0 ? size - 8 + firstMarked(below) : size;
}

#if defined(__SSE2__)
// The same search with 16-byte vectors, which every x86-64 processor has: a byte is below the
// bound when it is the smaller of itself and bound - 1.
inline std::size_t firstByteBelowInVectors(const unsigned char* bytes, std::size_t size, std::size_t from,
                                           unsigned char bound)
{
    constexpr std::size_t kRound = 16;
    const __m128i highest = _mm_set1_epi8(static_cast<char>(bound - 1));
    const auto marks = [highest](const unsigned char* at) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(chunk, highest), chunk)));
    };
    std::size_t at = from;
    for (; size - at >= kRound; at += kRound) {
        if (const unsigned below = marks(bytes + at); below != 0) {
            return at + static_cast<std::size_t>(std::countr_zero(below));
        }
    }
    if (at == size) {
        return size;
    }
    if (size >= kRound) {
        // The last sixteen bytes, overlapping some already passed or before `from`: their marks
        // are cleared, so the lowest mark left is the first byte below the bound.
        const std::size_t start = size - kRound;
        const unsigned below = marks(bytes + start) & (~0U << (at - start));
        return below != 0 ? start + static_cast<std::size_t>(std::countr_zero(below)) : size;
    }
    while (at < size && bytes[at] >= bound) {
        ++at;
    }
    return at;
}
#endif

// The search the program uses: in vectors where the processor has them, in words elsewhere.
inline std::size_t firstByteBelow(const unsigned char* bytes, std::size_t size, std::size_t from, unsigned char bound)
{
#if defined(__SSE2__)
    return firstByteBelowInVectors(bytes, size, from, bound);
#else
    return firstByteBelowInWords(bytes, size, from, bound);
#endif
}

// Copies `size` bytes, 1 to 64, as two runs of one fixed size that overlap where they must: a few
// moves, where a copy of any length costs a loop or a call for each of a million names.
inline void copyShortRun(void* destination, const void* source, std::size_t size)
{
    auto* const to = static_cast<unsigned char*>(destination);
    const auto* const from = static_cast<const unsigned char*>(source);
    const auto copyTwice = [&](auto run) {
        std::memcpy(to, from, run);
        std::memcpy(to + size - run, from + size - run, run);
    };
    if (size >= 32) {
        copyTwice(std::integral_constant<std::size_t, 32>());
    } else if (size >= 16) {
        copyTwice(std::integral_constant<std::size_t, 16>());
    } else if (size >= 8) {
        copyTwice(std::integral_constant<std::size_t, 8>());
    } else if (size >= 4) {
        copyTwice(std::integral_constant<std::size_t, 4>());
    } else {
        // 1 to 3 bytes: the first, the middle and the last cover them all.
        to[0] = from[0];
        to[size / 2] = from[size / 2];
        to[size - 1] = from[size - 1];
    }
}

} // namespace pathmend::byte_scan
