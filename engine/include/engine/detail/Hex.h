#pragma once
// Hexadecimal digits, for the readers of escaped text (percent escapes in URLs, "\u" escapes in
// strings) across the engine and the libraries above it. Plain functions: any thread.

namespace Engine::detail {

// The value of a hexadecimal digit of either case, or -1 for any other character.
constexpr int HexValue(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace Engine::detail
