#pragma once
// Axis-aligned 2D rectangles placed by a pivot, as in UI layout: a size, the position of the
// pivot point, and the pivot as a fraction of the size from the lower left corner ((0, 0)
// that corner, (1, 1) the upper right one). y grows upward, so UpLeft and UpRight have the
// larger y. ORectEx adds an offset, PositionOff, that is added to Position everywhere.
//
// Nothing checks the fields: sizes may be 0 or negative (a negative width puts xMin above
// xMax, and then no point is inside), and the pivot may lie outside 0 to 1. Every derived
// value is computed on each read. Edges and corners belong to the rectangle.
//
// Threads: plain values; GetRandomPosInRect draws from the shared random source.

#include <cstdint>
#include <string>

#include "engine/core/Vector.h"
#include "foundation/List.h"

namespace Tarvex::Collections {

namespace detail {

// What ORect and ORectEx share, computed from R's Size, Pivot and Origin() (the pivot point's
// position: Position, plus PositionOff for ORectEx).
template <class R>
class PivotRect {
public:
    using Vector2 = Engine::Vector2;

    float Width() const { return Self().Size.x; }
    float Height() const { return Self().Size.y; }
    float x() const { return Self().Origin().x; }
    float y() const { return Self().Origin().y; }
    float xMin() const { return Self().Origin().x - Self().Size.x * Self().Pivot.x; }
    float xMax() const { return Self().Origin().x + Self().Size.x * (1 - Self().Pivot.x); }
    float yMin() const { return Self().Origin().y - Self().Size.y * Self().Pivot.y; }
    float yMax() const { return Self().Origin().y + Self().Size.y * (1 - Self().Pivot.y); }
    Vector2 Min() const { return {xMin(), yMin()}; }
    Vector2 LeftDown() const { return Min(); }
    Vector2 Max() const { return {xMax(), yMax()}; }
    Vector2 UpRight() const { return Max(); }
    Vector2 UpLeft() const { return {xMin(), yMax()}; }
    Vector2 RightDown() const { return {xMax(), yMin()}; }

    // The point at the fractional place `pivot` of the rectangle (its own pivot gives Origin()).
    Vector2 GetPostion(Vector2 pivot) const {
        const R& r = Self();
        return {pivot.x * r.Size.x + (r.Origin().x - r.Size.x * r.Pivot.x),
                pivot.y * r.Size.y + (r.Origin().y - r.Size.y * r.Pivot.y)};
    }

    bool ContainsPos(Vector2 pos) const {
        return xMin() <= pos.x && pos.x <= xMax() && yMin() <= pos.y && pos.y <= yMax();
    }

    // How many of rc's corners (UpLeft, UpRight, LeftDown, RightDown) lie inside: 4 means
    // wholly inside; 0 does not mean apart (rc may enclose this rectangle or cross it).
    std::int32_t ContainsRect(const R& rc) const {
        return ContainsPos(rc.UpLeft()) + ContainsPos(rc.UpRight()) + ContainsPos(rc.LeftDown()) +
               ContainsPos(rc.RightDown());
    }

    // Spans that only touch overlap.
    bool OverlapRect(const R& rc) const { return OverlapX(rc) && OverlapY(rc); }

    // x drawn between xMin and xMax, then y between yMin and yMax, bounds included.
    Vector2 GetRandomPosInRect() const;

    // A grid of widthNum columns and heightNum rows (empty when either is 0 or less), column
    // by column, each from the bottom up: cell (i, j) at index i * heightNum + j. Each cell's
    // pivot point sits at the same fractional place in it as this rectangle's in this one.
    List<R> SplitRect(std::int32_t widthNum, std::int32_t heightNum) const {
        List<R> cells;
        if (widthNum <= 0 || heightNum <= 0) return cells;
        const R& r = Self();
        const Vector2 cell{r.Size.x / static_cast<float>(widthNum), r.Size.y / static_cast<float>(heightNum)};
        const Vector2 min = Min();
        cells.reserve(static_cast<std::size_t>(widthNum) * static_cast<std::size_t>(heightNum));
        for (std::int32_t i = 0; i < widthNum; ++i)
            for (std::int32_t j = 0; j < heightNum; ++j)
                cells.push_back(R(Vector2{min.x + cell.x * (r.Pivot.x + static_cast<float>(i)),
                                          min.y + cell.y * (r.Pivot.y + static_cast<float>(j))},
                                  cell, r.Pivot));
        return cells;
    }

protected:
    bool OverlapX(const R& rc) const { return !(xMin() > rc.xMax() || xMax() < rc.xMin()); }
    bool OverlapY(const R& rc) const { return !(yMin() > rc.yMax() || yMax() < rc.yMin()); }

private:
    const R& Self() const { return static_cast<const R&>(*this); }
};

Engine::Vector2 RandomPointIn(float xMin, float xMax, float yMin, float yMax);

template <class R>
Engine::Vector2 PivotRect<R>::GetRandomPosInRect() const {
    return RandomPointIn(xMin(), xMax(), yMin(), yMax());
}

}  // namespace detail

class ORect : public detail::PivotRect<ORect> {
public:
    Vector2 Size{0, 0};
    Vector2 Position{0, 0};
    Vector2 Pivot{0.5f, 0.5f};

    ORect(Vector2 position, Vector2 size) : Size(size), Position(position) {}
    ORect(float x, float y, float width, float height) : Size(width, height), Position(x, y) {}
    ORect(Vector2 position, Vector2 size, Vector2 pivot) : Size(size), Position(position), Pivot(pivot) {}

    Vector2 Origin() const { return Position; }

    // rc's x (y) span lies within this one's; equal spans count.
    bool ContainsX(const ORect& rc) const { return rc.xMin() >= xMin() && rc.xMax() <= xMax(); }
    bool ContainsY(const ORect& rc) const { return rc.yMin() >= yMin() && rc.yMax() <= yMax(); }
    bool xOverlapRect(const ORect& rc) const { return OverlapX(rc); }
    bool yOverlapRect(const ORect& rc) const { return OverlapY(rc); }

    // [left part, right part]: the left one widthPer (clamped to 0..1) of the width.
    List<ORect> SplitRectWidth(float widthPer) const;
    // [lower part, upper part]: the lower one heightPer (clamped to 0..1) of the height.
    List<ORect> SplitRectHeight(float heightPer) const;

    // "[Position=(1.00, 2.00), Size=(3.00, 4.00), Pivot=(0.50, 0.50)]", numbers in the current
    // culture.
    std::string ToString() const;
};

class ORectEx : public detail::PivotRect<ORectEx> {
public:
    Vector2 Size{0, 0};
    Vector2 Position{0, 0};
    Vector2 PositionOff{0, 0};  // set by callers; no constructor sets it
    Vector2 Pivot{0.5f, 0.5f};

    ORectEx(Vector2 position, Vector2 size) : Size(size), Position(position) {}
    ORectEx(Vector2 position, Vector2 size, Vector2 pivot) : Size(size), Position(position), Pivot(pivot) {}

    Vector2 Origin() const { return Position + PositionOff; }
};

}  // namespace Tarvex::Collections
