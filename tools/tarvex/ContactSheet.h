#pragma once
// The contact sheet of "tarvex svga render": the rendered frames side by side, row after row, in
// a grid as square as it gets, scaled down by a whole factor when the grid would pass
// MaxContactSheetSide pixels a side. Each frame is scaled in as it is drawn, so only the sheet
// is kept, never the frames; a sheet pixel is the mean of the square of frame pixels it covers,
// taken over premultiplied colour (a red pixel among three empty ones stays red, at a quarter
// of its alpha). Main thread only, like the renderer whose targets it reads.

#include <cstdint>

#include "engine/assets/Codecs.h"
#include "engine/render/RenderTarget.h"

namespace Tarvex::Tool {

inline constexpr int MaxContactSheetSide = 8192;

class ContactSheet {
public:
    // A sheet for `count` frames of `width` x `height` pixels (each at least 1).
    ContactSheet(int count, int width, int height);

    // Scales frame `index` (0 to count - 1, of the size given) into its place.
    void Add(int index, const Engine::RenderTarget& frame);
    // The sheet so far as straight RGBA; places of frames not added are transparent.
    Engine::Image ToImage() const { return _sheet.ToImage(); }

private:
    int _width, _height, _columns, _scale, _cellWidth, _cellHeight;
    Engine::RenderTarget _sheet;
};

}  // namespace Tarvex::Tool
