#pragma once
// The scan over runs of ASCII bytes that the UTF-8 readers share.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Tarvex::IO::detail {

// The position of the first byte at or after i that is not ASCII, or n; eight bytes a step.
inline std::size_t SkipAscii(const unsigned char* p, std::size_t i, std::size_t n) {
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        if (word & 0x8080808080808080ull) break;
    }
    while (i < n && p[i] < 0x80) ++i;
    return i;
}

}  // namespace Tarvex::IO::detail
