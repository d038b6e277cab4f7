// Finding the first byte below a bound in a run of bytes, sixteen bytes at a time where the
// processor can (the search under the answer field cutter and the name-length look-ups of 64-byte
// skin names), and copying a short run of bytes in a few moves.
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

// A look at each byte from `from` on: the index of the first whose value is below `bound`, or
// size when there is none.
inline std::size_t firstByteBelowBytewise(const unsigned char* bytes, std::size_t size, std::size_t from,
                                          unsigned char bound)
{
    std::size_t at = from;
    while (at < size && bytes[at] >= bound) {
        ++at;
    }
    return at;
}

#if defined(__SSE2__)
// The same search with 16-byte vectors, which every x86-64 processor has: a byte is below the
// bound when it is the smaller of itself and bound - 1. Bound 1 to 128. Benchmark: 397
// instructions per skin at 100,000 skins, against 780 with the look at each byte.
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
    return firstByteBelowBytewise(bytes, size, at, bound);
}
#endif

// The search the program uses: in vectors where the processor has them, a byte at a time
// elsewhere.
inline std::size_t firstByteBelow(const unsigned char* bytes, std::size_t size, std::size_t from, unsigned char bound)
{
#if defined(__SSE2__)
    return firstByteBelowInVectors(bytes, size, from, bound);
#else
    return firstByteBelowBytewise(bytes, size, from, bound);
#endif
}

// Copies `size` bytes, 1 to 64, as two runs of one fixed size that overlap where they must: a few
// moves, where a copy of any length costs a call for each of a million names, and always inlined
// into its two callers (a stored answer, a listed name). Benchmark: 397 instructions per skin at
// 100,000 skins, against 468 with a plain copy and 435 when the compiler keeps it out of line.
[[gnu::always_inline]] inline void copyShortRun(void* destination, const void* source, std::size_t size)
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
