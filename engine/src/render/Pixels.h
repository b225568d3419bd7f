#pragma once
// Pixel conversions of the software renderer: straight RGBA8 to premultiplied pixels in the
// renderer's memory order (bytes r, g, b, a) and back, and pixman's name of that format.

#include <bit>
#include <cstdint>
#include <cstring>

#include <pixman.h>

#include "engine/core/Color.h"

namespace Engine::detail {

// The pixman format whose 32-bit pixels hold the bytes r, g, b, a in memory.
inline constexpr pixman_format_code_t kPixelFormat =
    std::endian::native == std::endian::little ? PIXMAN_a8b8g8r8 : PIXMAN_r8g8b8a8;

inline std::uint32_t PackBytes(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    const std::uint8_t bytes[4] = {r, g, b, a};
    std::uint32_t pixel;
    std::memcpy(&pixel, bytes, 4);
    return pixel;
}

inline std::uint8_t Premultiplied(std::uint8_t c, std::uint8_t a) {
    return static_cast<std::uint8_t>((static_cast<unsigned>(c) * a + 127) / 255);
}

inline std::uint32_t Premultiply(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    return PackBytes(Premultiplied(r, a), Premultiplied(g, a), Premultiplied(b, a), a);
}

inline Color32 Unpremultiply(std::uint32_t pixel) {
    std::uint8_t p[4];
    std::memcpy(p, &pixel, 4);
    const unsigned a = p[3];
    if (a == 0) return {0, 0, 0, 0};
    auto straight = [a](unsigned c) { return static_cast<std::uint8_t>(c >= a ? 255 : (c * 255 + a / 2) / a); };
    return {straight(p[0]), straight(p[1]), straight(p[2]), p[3]};
}

inline std::uint8_t ToByte(float v) {
    const float c = v < 0 ? 0 : (v > 1 ? 1 : v);
    return static_cast<std::uint8_t>(c * 255.0f + 0.5f);
}

}  // namespace Engine::detail
