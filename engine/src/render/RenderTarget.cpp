/*
 * Holds a picture as premultiplied 32-bit pixels, row after row without padding, and gives it out
 * as straight RGBA8. Resize sets the extents and the buffer together, which the index in GetPixel
 * relies on.
 */
#include "engine/render/RenderTarget.h"

#include <algorithm>

#include "render/Pixels.h"

namespace Engine {

void RenderTarget::Resize(int width, int height) {
    _width = std::max(width, 0);
    _height = std::max(height, 0);
    // Old values stay in the buffer, so Clear has to follow before a new picture is drawn.
    _pixels.resize(static_cast<size_t>(_width) * static_cast<size_t>(_height));
}

void RenderTarget::Clear(Color color) {
    const std::uint8_t a = detail::ToByte(color.a);
    const std::uint32_t pixel =
        detail::Premultiply(detail::ToByte(color.r), detail::ToByte(color.g), detail::ToByte(color.b), a);
    std::fill(_pixels.begin(), _pixels.end(), pixel);
}

Color32 RenderTarget::GetPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= _width || y >= _height) return {};
    return detail::Unpremultiply(
        _pixels[static_cast<size_t>(y) * static_cast<size_t>(_width) + static_cast<size_t>(x)]);
}

Image RenderTarget::ToImage() const {
    Image image;
    image.width = _width;
    image.height = _height;
    image.rgba.resize(_pixels.size() * 4);
    for (size_t i = 0; i < _pixels.size(); ++i) {
        // Low alpha loses precision: a channel of 100 at alpha 10 is stored as 4 and comes back as
        // 102.
        const Color32 c = detail::Unpremultiply(_pixels[i]);
        image.rgba[i * 4] = c.r;
        image.rgba[i * 4 + 1] = c.g;
        image.rgba[i * 4 + 2] = c.b;
        image.rgba[i * 4 + 3] = c.a;
    }
    return image;
}

}  // namespace Engine
