#pragma once
// The place of a scene object: its parent, its children in order, its local position and
// scale, and the world position that follows from them (translation and scale; no rotation).
//
// Every scene object has exactly one transform, made with it and destroyed with it. Kinds of
// transform of their own (the UI's rectangle transform) derive from Transform: objects are
// made with one by GameObject::Create<T>(name), or given one later by
// GameObject::UseTransform<T>(). OnParentChanged tells such a kind that its parent changed.
// A new parent and a new place among the siblings move the structure version
// (StructureVersion.h) before OnParentChanged runs.

#include <cstddef>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Vector.h"

namespace Engine {

class Transform : public Component {
public:
    Transform();

    Transform* parent() const noexcept { return _parent; }
    // The topmost transform of the hierarchy (this one for a root).
    Transform* root() const noexcept;

    // Children in order (the order of drawing for UI: later children are drawn over earlier).
    size_t childCount() const noexcept { return _children.size(); }
    // Throws std::out_of_range for an index past the last child.
    Transform* GetChild(size_t index) const;
    const std::vector<Transform*>& children() const noexcept { return _children; }

    // Moves this object under `parent` (null: to the scene's roots), as its last child. With
    // worldPositionStays, the local position and scale change so that the world position and
    // scale stay as they were; otherwise the local values are kept. A parent inside this
    // object's own subtree, or one being destroyed, is refused with an error logged.
    void SetParent(Transform* parent, bool worldPositionStays = true);
    void SetParent(const Ref<Transform>& parent, bool worldPositionStays = true) {
        SetParent(parent.Get(), worldPositionStays);
    }

    // The index among the parent's children (or among the scene's roots).
    size_t GetSiblingIndex() const;
    // Moves to the index among its siblings (clamped to the last place).
    void SetSiblingIndex(size_t index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling() { SetSiblingIndex(static_cast<size_t>(-1)); }

    // True when `other` is this transform or one of its ancestors.
    bool IsChildOf(const Transform* other) const noexcept;

    Vector3 localPosition() const noexcept { return _localPosition; }
    void SetLocalPosition(Vector3 p) noexcept { _localPosition = p; }
    Vector3 localScale() const noexcept { return _localScale; }
    void SetLocalScale(Vector3 s) noexcept { _localScale = s; }

    // World position: the parent's world transform applied to the local position.
    Vector3 position() const noexcept;
    void SetPosition(Vector3 world) noexcept;
    // The product of the local scales from the root down to this transform.
    Vector3 lossyScale() const noexcept;

    // A point of this transform's local space in world space, and back. A zero scale
    // component maps back to 0 on that axis.
    Vector3 TransformPoint(Vector3 local) const noexcept;
    Vector3 InverseTransformPoint(Vector3 world) const noexcept;

protected:
    // Called after the parent of this transform has changed.
    virtual void OnParentChanged() {}

private:
    friend class detail::Core;
    friend class GameObject;

    Transform* _parent = nullptr;
    std::vector<Transform*> _children;
    Vector3 _localPosition{0, 0, 0};
    Vector3 _localScale{1, 1, 1};
};

}  // namespace Engine
