#pragma once
// The rectangle transform of UI objects: a rectangle placed by anchors in its parent's
// rectangle, a pivot, an anchored position and a size difference.
//
// Space. x points right and y points UP, in every local space and in world space; the
// renderer turns canvas space into picture rows from the top down (see render/). A
// transform's local space has its origin at its own pivot: rect() is the rectangle in that
// space, from (-pivot.x * width, -pivot.y * height) to ((1 - pivot.x) * width,
// (1 - pivot.y) * height). Hence `position()` (Transform) is the world position of the pivot,
// and `localPosition()` the pivot's place in the parent's local space.
//
// Layout, per axis, with P the parent's rect (a zero rectangle at the origin when the parent
// is not a rectangle transform, or for a root):
//   anchor box    from P.min + anchorMin * P.size to P.min + anchorMax * P.size
//   size          (anchorMax - anchorMin) * P.size + sizeDelta
//   reference     the point of the anchor box at the pivot's fraction
//   localPosition reference + anchoredPosition (z is kept as it was set)
// Changing anchors, pivot or size keeps the anchored positions of this transform and of every
// rectangle transform below it, so children stay where their anchors put them; setting the
// local or world position (Transform) moves the pivot and so changes the anchored position.
// Local scale comes from Transform and scales the rectangle about the pivot.
//
// Defaults: anchors (0.5, 0.5), pivot (0.5, 0.5), anchored position 0, size (100, 100).
// Main thread only.

#include <array>

#include "engine/assets/Assets.h"
#include "engine/core/Transform.h"
#include "engine/core/Vector.h"

namespace Engine {

class RectTransform : public Transform {
public:
    enum class Axis { Horizontal = 0, Vertical = 1 };

    RectTransform();

    Vector2 anchorMin() const noexcept { return _anchorMin; }
    Vector2 anchorMax() const noexcept { return _anchorMax; }
    Vector2 pivot() const noexcept { return _pivot; }
    Vector2 sizeDelta() const noexcept { return _sizeDelta; }
    // The pivot's offset from its reference point in the anchor box.
    Vector2 anchoredPosition() const noexcept;

    void SetAnchorMin(Vector2 value);
    void SetAnchorMax(Vector2 value);
    void SetPivot(Vector2 value);
    void SetSizeDelta(Vector2 value);
    void SetAnchoredPosition(Vector2 value);

    // Gives the rectangle that size along one axis, whatever its anchors (sizeDelta changes).
    void SetSizeWithCurrentAnchors(Axis axis, float size);
    // Both axes at once: the rectangle becomes width by height.
    void SetSize(Vector2 size);

    // The rectangle in local space (origin at the pivot, y up).
    Rect rect() const noexcept;
    // The four corners in local space and in world space, in the order lower left, upper left,
    // upper right, lower right.
    std::array<Vector3, 4> GetLocalCorners() const noexcept;
    std::array<Vector3, 4> GetWorldCorners() const noexcept;

protected:
    // A new parent: every UI graphic of the subtree runs its material chain again (its masks
    // may have changed).
    void OnParentChanged() override;

private:
    // The parent's rectangle, or a zero rectangle when there is no rectangle parent.
    Rect ParentRect() const noexcept;
    Vector2 Size(const Rect& parent) const noexcept;
    Vector2 Reference(const Rect& parent) const noexcept;
    void PlaceAt(Vector2 anchoredPosition);
    // Runs `change` on this transform's layout, keeping the anchored positions of this
    // transform and the rectangle transforms below it.
    template <class F>
    void Relayout(F&& change);

    Vector2 _anchorMin{0.5f, 0.5f};
    Vector2 _anchorMax{0.5f, 0.5f};
    Vector2 _pivot{0.5f, 0.5f};
    Vector2 _sizeDelta{100, 100};
};

}  // namespace Engine
