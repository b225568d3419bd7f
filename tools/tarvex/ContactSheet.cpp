/*
 * Lays equally sized frames out in one grid image and shrinks each as it arrives. The constructor
 * fixes columns, scale and cell size and clears the sheet; Add relies on those numbers to average
 * a frame into its own cell, so frames may come in any order.
 */
#include "ContactSheet.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Tarvex::Tool {

ContactSheet::ContactSheet(int count, int width, int height) : _width(width), _height(height) {
    if (count < 1 || width < 1 || height < 1) throw std::invalid_argument("ContactSheet: no frames or an empty frame");
    _columns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count))));
    // Rounds up so that a part-filled last row gets its place: 10 frames give 4 columns and (10 +
    // 3) / 4 = 3 rows.
    const int rows = (count + _columns - 1) / _columns;
    const long long side = std::max(static_cast<long long>(_columns) * width, static_cast<long long>(rows) * height);
    // Rounds up to a whole factor: 10 frames of 1000 x 3000 make a longer side of 9000, so the
    // scale is 2 and a cell 500 x 1500.
    _scale = static_cast<int>(std::max(1LL, (side + MaxContactSheetSide - 1) / MaxContactSheetSide));
    _cellWidth = std::max(1, width / _scale);
    _cellHeight = std::max(1, height / _scale);
    _sheet.Resize(_columns * _cellWidth, rows * _cellHeight);
    _sheet.Clear({0, 0, 0, 0});
}

void ContactSheet::Add(int index, const Engine::RenderTarget& frame) {
    // The pixel index below is built from _width, so a frame of another size would be read at
    // wrong places.
    if (frame.width() != _width || frame.height() != _height)
        throw std::invalid_argument("ContactSheet::Add: the frame is not of the sheet's frame size");
    const int ox = (index % _columns) * _cellWidth, oy = (index / _columns) * _cellHeight;
    const auto& in = frame.pixels();
    auto& out = _sheet.pixels();
    for (int y = 0; y < _cellHeight; ++y)
        for (int x = 0; x < _cellWidth; ++x) {
            std::uint64_t sum[4] = {0, 0, 0, 0}, n = 0;
            for (int sy = y * _scale; sy < std::min(_height, (y + 1) * _scale); ++sy)
                for (int sx = x * _scale; sx < std::min(_width, (x + 1) * _scale); ++sx, ++n) {
                    const std::uint32_t p =
                        in[static_cast<size_t>(sy) * static_cast<size_t>(_width) + static_cast<size_t>(sx)];
                    for (int k = 0; k < 4; ++k) sum[k] += (p >> (8 * k)) & 0xff;
                }
            std::uint32_t mean = 0;
            // Adding n / 2 rounds to nearest: one 255 among four pixels gives (255 + 2) / 4 = 64.
            for (int k = 0; k < 4; ++k) mean |= static_cast<std::uint32_t>(n ? (sum[k] + n / 2) / n : 0) << (8 * k);
            out[static_cast<size_t>(oy + y) * static_cast<size_t>(_sheet.width()) + static_cast<size_t>(ox + x)] = mean;
        }
}

}  // namespace Tarvex::Tool
