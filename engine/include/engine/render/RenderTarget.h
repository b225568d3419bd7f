#pragma once
// A picture being drawn by the software renderer: premultiplied 32-bit pixels (alpha in the top
// byte, then red, green, blue), rows from the top down, kept between frames so drawing
// allocates nothing. GetPixel and ToImage give straight RGBA8.
// Main thread only, like the renderer.

#include <cstdint>
#include <vector>

#include "engine/assets/Codecs.h"
#include "engine/core/Color.h"

namespace Engine {

class RenderTarget {
public:
    RenderTarget() = default;
    RenderTarget(int width, int height) { Resize(width, height); }

    int width() const noexcept { return _width; }
    int height() const noexcept { return _height; }
    // Premultiplied pixels (0xAARRGGBB), width * height of them, row after row from the top.
    const std::vector<std::uint32_t>& pixels() const noexcept { return _pixels; }
    std::vector<std::uint32_t>& pixels() noexcept { return _pixels; }

    // Changes the size (a negative side counts as 0); the content is then undefined.
    void Resize(int width, int height);
    // Every pixel to the colour (clamped to 0..1).
    void Clear(Color color);

    // The pixel at column x, row y from the top, without premultiplication; transparent black
    // outside the picture.
    Color32 GetPixel(int x, int y) const;
    // The whole picture without premultiplication.
    Image ToImage() const;

private:
    int _width = 0;
    int _height = 0;
    std::vector<std::uint32_t> _pixels;
};

}  // namespace Engine
