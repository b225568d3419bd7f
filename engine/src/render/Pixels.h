#pragma once
// Pixel conversions of the software renderer: straight RGBA8 to its premultiplied pixels and
// back, and pixman's name of their format.

#include <cstdint>

#include <pixman.h>

#include "engine/core/Color.h"

namespace Engine::detail {

// The pixman format of the renderer's pixels: 32-bit values with alpha in the top byte, then
// red, green and blue (the format pixman has its fastest paths for).
inline constexpr pixman_format_code_t kPixelFormat = PIXMAN_a8r8g8b8;

inline std::uint32_t PackBytes(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    return static_cast<std::uint32_t>(a) << 24 | static_cast<std::uint32_t>(r) << 16 |
           static_cast<std::uint32_t>(g) << 8 | b;
}

inline std::uint8_t Premultiplied(std::uint8_t c, std::uint8_t a) {
    return static_cast<std::uint8_t>((static_cast<unsigned>(c) * a + 127) / 255);
}

inline std::uint32_t Premultiply(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    return PackBytes(Premultiplied(r, a), Premultiplied(g, a), Premultiplied(b, a), a);
}

inline Color32 Unpremultiply(std::uint32_t pixel) {
    const unsigned a = pixel >> 24;
    if (a == 0) return {0, 0, 0, 0};
    auto straight = [a](unsigned c) { return static_cast<std::uint8_t>(c >= a ? 255 : (c * 255 + a / 2) / a); };
    return {straight((pixel >> 16) & 0xff), straight((pixel >> 8) & 0xff), straight(pixel & 0xff),
            static_cast<std::uint8_t>(a)};
}

// Clamped to 0..1 first; NaN counts as 0.
inline std::uint8_t ToByte(float v) {
    const float c = v > 0 ? (v < 1 ? v : 1) : 0;
    return static_cast<std::uint8_t>(c * 255.0f + 0.5f);
}

}  // namespace Engine::detail
