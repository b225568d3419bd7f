/*
 * Computes a rectangle from its parent's rectangle, its anchors, pivot and size delta, and keeps
 * the local position in step. Nothing computed is cached: rect() climbs through the rectangle
 * parents on each call. The anchored position is not stored either but derived from the local
 * position, so setters that alter the layout go through Relayout, which records the anchored
 * positions of the subtree and places everything again.
 */
#include "engine/ui/RectTransform.h"

#include <utility>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Mask.h"

namespace Engine {

namespace {

// The anchored positions of `t` and of the rectangle transforms below it (a plain transform
// ends the walk: what lies below it does not depend on this layout), in pre-order.
void CollectAnchored(RectTransform* t, std::vector<std::pair<RectTransform*, Vector2>>& out) {
    out.emplace_back(t, t->anchoredPosition());
    for (Transform* child : t->children())
        if (auto* rt = dynamic_cast<RectTransform*>(child)) CollectAnchored(rt, out);
}

}  // namespace

RectTransform::RectTransform() = default;

Rect RectTransform::ParentRect() const noexcept {
    // Only the direct parent counts; under a plain transform the anchors are measured against a
    // default Rect.
    if (auto* p = dynamic_cast<const RectTransform*>(parent())) return p->rect();
    return {};
}

Vector2 RectTransform::Size(const Rect& p) const noexcept {
    // Anchors 0.25 and 0.75 in a parent 200 wide with a size delta of 10 give 110.
    return {(_anchorMax.x - _anchorMin.x) * p.width + _sizeDelta.x,
            (_anchorMax.y - _anchorMin.y) * p.height + _sizeDelta.y};
}

Vector2 RectTransform::Reference(const Rect& p) const noexcept {
    // The point between the anchors at the pivot's fraction: anchors 0 and 1 with pivot 0.5 give
    // 0.5, which in a parent from -100 to 100 is 0.
    const float ax = _anchorMin.x + (_anchorMax.x - _anchorMin.x) * _pivot.x;
    const float ay = _anchorMin.y + (_anchorMax.y - _anchorMin.y) * _pivot.y;
    return {p.x + ax * p.width, p.y + ay * p.height};
}

Rect RectTransform::rect() const noexcept {
    const Vector2 size = Size(ParentRect());
    // The local origin sits at the pivot: width 100 with pivot 0.25 spans -25 to 75.
    return {-_pivot.x * size.x, -_pivot.y * size.y, size.x, size.y};
}

Vector2 RectTransform::anchoredPosition() const noexcept {
    const Vector3 local = localPosition();
    const Vector2 ref = Reference(ParentRect());
    return {local.x - ref.x, local.y - ref.y};
}

void RectTransform::PlaceAt(Vector2 anchored) {
    const Vector2 ref = Reference(ParentRect());
    SetLocalPosition({ref.x + anchored.x, ref.y + anchored.y, localPosition().z});
}

template <class F>
void RectTransform::Relayout(F&& change) {
    std::vector<std::pair<RectTransform*, Vector2>> kept;
    // Must run before the change: afterwards anchoredPosition() would measure the old local
    // positions against the new layout.
    CollectAnchored(this, kept);
    change();
    // Parents come before their children, so each is placed in its parent's final rectangle.
    for (auto& [t, anchored] : kept) t->PlaceAt(anchored);
}

void RectTransform::SetAnchorMin(Vector2 value) {
    Relayout([&] { _anchorMin = value; });
}
void RectTransform::SetAnchorMax(Vector2 value) {
    Relayout([&] { _anchorMax = value; });
}
void RectTransform::SetPivot(Vector2 value) {
    Relayout([&] { _pivot = value; });
}
void RectTransform::SetSizeDelta(Vector2 value) {
    Relayout([&] { _sizeDelta = value; });
}
// Needs no Relayout, since no rectangle depends on a position.
void RectTransform::SetAnchoredPosition(Vector2 value) { PlaceAt(value); }

void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size) {
    const Rect p = ParentRect();
    Vector2 delta = _sizeDelta;
    // Inverts Size() on one axis: for size 50 with anchors spanning 100, the delta is -50.
    if (axis == Axis::Horizontal)
        delta.x = size - (_anchorMax.x - _anchorMin.x) * p.width;
    else
        delta.y = size - (_anchorMax.y - _anchorMin.y) * p.height;
    SetSizeDelta(delta);
}

void RectTransform::SetSize(Vector2 size) {
    const Rect p = ParentRect();
    SetSizeDelta({size.x - (_anchorMax.x - _anchorMin.x) * p.width, size.y - (_anchorMax.y - _anchorMin.y) * p.height});
}

std::array<Vector3, 4> RectTransform::GetLocalCorners() const noexcept {
    const Rect r = rect();
    return {Vector3{r.x, r.y, 0}, Vector3{r.x, r.y + r.height, 0}, Vector3{r.x + r.width, r.y + r.height, 0},
            Vector3{r.x + r.width, r.y, 0}};
}

std::array<Vector3, 4> RectTransform::GetWorldCorners() const noexcept {
    auto corners = GetLocalCorners();
    for (auto& c : corners) c = TransformPoint(c);
    return corners;
}

void RectTransform::OnParentChanged() {
    // A new parent can put other masks above this subtree, so its stencil depths must be counted
    // again.
    if (GameObject* go = gameObject()) UI::MaskingChanged(*go);
}

}  // namespace Engine
