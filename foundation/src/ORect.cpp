#include "foundation/ORect.h"

#include <algorithm>

#include "foundation/Format.h"
#include "foundation/SharedRandom.h"

namespace Tarvex::Collections {

namespace detail {

Engine::Vector2 RandomPointIn(float xMin, float xMax, float yMin, float yMax) {
    float x = SharedRandom::Range(xMin, xMax);
    float y = SharedRandom::Range(yMin, yMax);
    return {x, y};
}

namespace {

// A 2D vector's default text: both components with two decimals, in parentheses.
std::string VectorText(Engine::Vector2 v) { return Format("({0:F2}, {1:F2})", v.x, v.y); }

}  // namespace

}  // namespace detail

List<ORect> ORect::SplitRectWidth(float widthPer) const {
    const float p = std::clamp(widthPer, 0.0f, 1.0f);
    const float w = Width(), h = Height();
    const float w2 = (1 - p) * w;
    const float rightEdge = xMin() + (w - w2);
    return {ORect(Vector2{xMin() + p * w * Pivot.x, yMin() + h * Pivot.y}, Vector2{p * w, h}, Pivot),
            ORect(Vector2{rightEdge + w2 * Pivot.x, yMin() + h * Pivot.y}, Vector2{w2, h}, Pivot)};
}

List<ORect> ORect::SplitRectHeight(float heightPer) const {
    const float p = std::clamp(heightPer, 0.0f, 1.0f);
    const float w = Width(), h = Height();
    const float h2 = (1 - p) * h;
    const float upperEdge = yMin() + (h - h2);
    return {ORect(Vector2{xMin() + w * Pivot.x, yMin() + p * h * Pivot.y}, Vector2{w, p * h}, Pivot),
            ORect(Vector2{xMin() + w * Pivot.x, upperEdge + h2 * Pivot.y}, Vector2{w, h2}, Pivot)};
}

std::string ORect::ToString() const {
    return "[Position=" + detail::VectorText(Position) + ", Size=" + detail::VectorText(Size) +
           ", Pivot=" + detail::VectorText(Pivot) + "]";
}

}  // namespace Tarvex::Collections
