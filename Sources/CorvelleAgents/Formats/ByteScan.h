#pragma once

#include <bit>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Looking for bytes sixteen at a time, for the checks that run on every relayed line: what to
// look for is said once for sixteen bytes (compared with ==, <, & and combined with | and &) and
// once for a single byte, for the few bytes at the end.
namespace corvelle::ByteScan {

inline constexpr size_t width = 16;

// Sixteen bytes, signed: the bytes from 0x80 on are below every ASCII byte. A comparison gives
// a byte of all ones where it holds and zero where not.
using Bytes = signed char __attribute__((vector_size(width)));

[[gnu::always_inline]] inline Bytes load(const void* at) {
    Bytes bytes;
    std::memcpy(&bytes, at, width);
    return bytes;
}

// `byte` in each of sixteen bytes.
[[gnu::always_inline]] inline Bytes splat(char byte) {
    return Bytes{} + static_cast<signed char>(byte);
}

// One bit for each byte where a comparison holds, the first byte's lowest.
[[gnu::always_inline]] inline unsigned bitsOf(Bytes holds) {
#if defined(__SSE2__)
    return static_cast<unsigned>(_mm_movemask_epi8(reinterpret_cast<__m128i>(holds)));
#else
    unsigned bits = 0;
    for (size_t index = 0; index < width; ++index)
        bits |= (holds[index] < 0 ? 1u : 0u) << index;
    return bits;
#endif
}

// The first byte from `p` on that `isWanted` holds for, or `end`; `wanted` marks the same bytes
// among sixteen.
template <typename Wanted, typename IsWanted>
[[gnu::always_inline]] inline const unsigned char* first(const unsigned char* p, const unsigned char* end,
                                                         Wanted wanted, IsWanted isWanted) {
    for (; end - p >= static_cast<std::ptrdiff_t>(width); p += width)
        if (const unsigned bits = bitsOf(wanted(load(p))); bits != 0)
            return p + std::countr_zero(bits);
    while (p < end && !isWanted(*p))
        ++p;
    return p;
}

// Whether `holdsAt` holds for any place below `places`. Below `chunked` (where what `candidates`
// reads stays in bounds), `candidates(at)` marks which of the sixteen places from `at` on may
// hold, and only those are checked; the places after are checked one by one. Candidates are
// rare: four sets of sixteen places are tested with one branch.
template <typename Candidates, typename HoldsAt>
[[gnu::always_inline]] inline bool anyPlace(size_t places, size_t chunked, Candidates candidates,
                                            HoldsAt holdsAt) {
    constexpr size_t sets = 4;
    size_t at = 0;
    for (; at + sets * width <= chunked; at += sets * width) {
        Bytes marked[sets];
        Bytes any{};
        for (size_t set = 0; set < sets; ++set) {
            marked[set] = candidates(at + set * width);
            any |= marked[set];
        }
        if (bitsOf(any) == 0)
            continue;
        for (size_t set = 0; set < sets; ++set)
            for (unsigned bits = bitsOf(marked[set]); bits != 0; bits &= bits - 1)
                if (holdsAt(at + set * width + static_cast<size_t>(std::countr_zero(bits))))
                    return true;
    }
    for (; at + width <= chunked; at += width)
        for (unsigned bits = bitsOf(candidates(at)); bits != 0; bits &= bits - 1)
            if (holdsAt(at + static_cast<size_t>(std::countr_zero(bits))))
                return true;
    for (; at < places; ++at)
        if (holdsAt(at))
            return true;
    return false;
}

} // namespace corvelle::ByteScan
