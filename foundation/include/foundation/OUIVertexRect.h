#pragma once
// One quad of UI mesh data, held as the six vertices of its two triangles (_p0, _p1, _p2) and
// (_p3, _p4, _p5), that is cut vertically at given x positions into narrower quads, with the
// colour and the first texture coordinates interpolated at every cut. A quad made by Create
// from the corners lower left, upper left, upper right and lower right holds them as
// c0, c1, c2, c2, c3, c0; the cuts read the corners from _p0 (lower left), _p1 (upper left),
// _p2 (upper right) and _p4 (lower right) and take the left and right edges as vertical.
//
// Every vertex of the pieces, the copied corners included, is made from the default UI
// vertex and keeps only position, colour and the first two components of uv0: normal,
// tangent and uv1 to uv3 are the defaults whatever the source held.
//
// Threads: a plain value.

#include <array>
#include <span>

#include "engine/core/Color.h"
#include "engine/core/Vector.h"
#include "engine/ui/UIVertex.h"
#include "foundation/List.h"

namespace Tarvex::Collections {

class OUIVertexRect {
public:
    using UIVertex = Engine::UIVertex;

    OUIVertexRect(const UIVertex& p0, const UIVertex& p1, const UIVertex& p2, const UIVertex& p3, const UIVertex& p4,
                  const UIVertex& p5)
        : _p0(p0), _p1(p1), _p2(p2), _p3(p3), _p4(p4), _p5(p5) {}

    // The quad of the corners lower left, upper left, upper right, lower right.
    static OUIVertexRect Create(const UIVertex& p0, const UIVertex& p1, const UIVertex& p2, const UIVertex& p3) {
        return OUIVertexRect(p0, p1, p2, p2, p3, p0);
    }

    // Cuts at each position, in the given (ascending) order, that lies strictly inside this
    // quad's x span; others (on an edge, outside, not a number) are skipped. Returns the piece
    // left of each cut: n cuts give n quads, and the piece right of the last cut is not
    // returned. This quad is not changed.
    List<OUIVertexRect> CutX(std::span<const float> xPos) const;
    // CutX of a sorted copy of the positions (not-a-number first); `xPos` is not changed.
    List<OUIVertexRect> CutXAutoSort(std::span<const float> xPos) const;

    bool operator==(const OUIVertexRect&) const = default;

    UIVertex _p0, _p1, _p2, _p3, _p4, _p5;

private:
    // One cut: [left quad, right quad].
    std::array<OUIVertexRect, 2> CutXAlone(float xPos) const;
    // A copy keeping only the position, colour and the first two components of uv0.
    static UIVertex CreateNew(const UIVertex& v);
    // The default vertex with this position, colour (to 8-bit channels) and uv0 = (uv.x, uv.y, 0, 0).
    static UIVertex CreateNew(Engine::Vector3 pos, Engine::Color color, Engine::Vector2 uv);
};

}  // namespace Tarvex::Collections
