#pragma once
// Scene objects: a transform, components in order, an active flag.
//
// Lookups by type T accept a component class or any interface that components implement;
// they match derived classes too (as dynamic_cast does: see ComponentAs in Component.h), in
// component order, and skip nothing that is still alive (a behaviour waiting for its deferred
// destruction is still found). The "InParent" and "InChildren" forms look at this object
// first; by default they skip objects that are not active in the hierarchy.

#include <concepts>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"

namespace Engine {

namespace detail {
// Keeps the memory of objects destroyed meanwhile until the outermost scope ends, so that
// engine calls made from callbacks never pull an object out from under its caller.
class CallScope {
public:
    CallScope() noexcept;
    ~CallScope();
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;
};

// The scene object a component under construction belongs to (see Component()).
class OwnerScope {
public:
    explicit OwnerScope(GameObject* owner) noexcept;
    ~OwnerScope();
    OwnerScope(const OwnerScope&) = delete;
    OwnerScope& operator=(const OwnerScope&) = delete;

private:
    GameObject* _previous;
};
}  // namespace detail

class GameObject final : public Object {
public:
    // Makes an active root object of the current scene, with a plain transform or with a
    // transform of kind T.
    static Ref<GameObject> Create(std::string name = "GameObject");
    template <std::derived_from<Transform> T>
    static Ref<GameObject> Create(std::string name) {
        return CreateWith(std::move(name), []() -> Transform* { return new T(); });
    }

    Transform* transform() const noexcept { return _transform; }

    // The object's own flag, and whether it and all its parents are active.
    bool activeSelf() const noexcept { return _activeSelf; }
    bool activeInHierarchy() const noexcept { return _activeInHierarchy; }
    void SetActive(bool value);

    // Marked static: it does not move, so its meshes may be combined.
    bool isStatic() const noexcept { return _isStatic; }
    void SetStatic(bool value) noexcept { _isStatic = value; }

    // Marked by DontDestroyOnLoad: a root object so marked survives LoadScene.
    bool keptAcrossScenes() const noexcept { return _keptAcrossScenes; }

    // Every component in order; the transform is the first.
    const std::vector<Component*>& components() const noexcept { return _components; }

    // Adds a component made with `args`. A behaviour gets Awake and OnEnable before this returns
    // when the object is active in the hierarchy. Refused (empty handle, error logged) on an
    // object being destroyed.
    template <class T, class... Args>
    Ref<T> AddComponent(Args&&... args);

    template <class T>
    Ref<T> GetComponent() const;
    template <class T>
    std::vector<Ref<T>> GetComponents() const;
    template <class T>
    void GetComponents(std::vector<Ref<T>>& out) const;
    // The first T on this object or its nearest parent that has one.
    template <class T>
    Ref<T> GetComponentInParent(bool includeInactive = false) const;
    // The first T on this object or its descendants, depth first, children in order.
    template <class T>
    Ref<T> GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    std::vector<Ref<T>> GetComponentsInChildren(bool includeInactive = false) const;
    template <class T>
    void GetComponentsInChildren(std::vector<Ref<T>>& out, bool includeInactive = false) const;

    // The object's transform as a T; a transform of another kind is replaced by a new T that
    // takes over its place, children, local position and scale (the old one is destroyed).
    template <std::derived_from<Transform> T>
    Ref<T> UseTransform();

private:
    friend class detail::Core;
    friend class Component;
    friend class Transform;

    explicit GameObject(std::string name);
    void DestroyNow() override;

    static Ref<GameObject> CreateWith(std::string name, Transform* (*make)());
    Transform* ReplaceTransform(Transform* (*make)());
    bool CanAddComponent() const;
    void AttachComponent(Component* component, uint8_t traits, bool runInEditMode);
    GameObject* parentObject() const noexcept;

    template <class T>
    Ref<T> FindInChildren(bool includeInactive) const;

    Transform* _transform = nullptr;
    std::vector<Component*> _components;
    bool _activeSelf = true;
    bool _isStatic = false;
    bool _activeInHierarchy = true;
    bool _keptAcrossScenes = false;
    bool _isRoot = false;
    GameObject* _prevRoot = nullptr;  // the scene's roots, in order
    GameObject* _nextRoot = nullptr;
};

template <class T, class... Args>
Ref<T> GameObject::AddComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>, "AddComponent needs a component class");
    static_assert(!std::is_base_of_v<Transform, T>, "an object has one transform: use UseTransform<T>()");
    detail::CallScope scope;
    if (!CanAddComponent()) return {};
    T* component;
    {
        detail::OwnerScope owner(this);
        component = new T(std::forward<Args>(args)...);
    }
    uint8_t traits = 0;
    bool runInEditMode = false;
    if constexpr (std::is_base_of_v<Behaviour, T>) {
        traits = detail::BehaviourTraits::Of<T>();
        runInEditMode = detail::BehaviourTraits::RunsInEditMode<T>();
    }
    Ref<T> ref(component);
    AttachComponent(component, traits, runInEditMode);
    return ref;
}

template <class T>
Ref<T> GameObject::GetComponent() const {
    for (Component* c : _components)
        if (T* t = ComponentAs<T>(c)) return Ref<T>(t, c);
    return {};
}

template <class T>
void GameObject::GetComponents(std::vector<Ref<T>>& out) const {
    for (Component* c : _components)
        if (T* t = ComponentAs<T>(c)) out.emplace_back(t, c);
}

template <class T>
std::vector<Ref<T>> GameObject::GetComponents() const {
    std::vector<Ref<T>> out;
    GetComponents(out);
    return out;
}

template <class T>
Ref<T> GameObject::GetComponentInParent(bool includeInactive) const {
    for (const GameObject* go = this; go; go = go->parentObject()) {
        if (!includeInactive && !go->_activeInHierarchy) continue;
        if (auto found = go->GetComponent<T>()) return found;
    }
    return {};
}

template <class T>
Ref<T> GameObject::FindInChildren(bool includeInactive) const {
    if (!includeInactive && !_activeInHierarchy) return {};
    if (auto found = GetComponent<T>()) return found;
    for (Transform* child : _transform->children())
        if (auto found = child->gameObject()->FindInChildren<T>(includeInactive)) return found;
    return {};
}

template <class T>
Ref<T> GameObject::GetComponentInChildren(bool includeInactive) const {
    return FindInChildren<T>(includeInactive);
}

template <class T>
void GameObject::GetComponentsInChildren(std::vector<Ref<T>>& out, bool includeInactive) const {
    if (!includeInactive && !_activeInHierarchy) return;
    GetComponents(out);
    for (Transform* child : _transform->children()) child->gameObject()->GetComponentsInChildren(out, includeInactive);
}

template <class T>
std::vector<Ref<T>> GameObject::GetComponentsInChildren(bool includeInactive) const {
    std::vector<Ref<T>> out;
    GetComponentsInChildren(out, includeInactive);
    return out;
}

template <std::derived_from<Transform> T>
Ref<T> GameObject::UseTransform() {
    if (T* t = dynamic_cast<T*>(_transform)) return Ref<T>(t);
    detail::CallScope scope;
    Transform* made = ReplaceTransform([]() -> Transform* { return new T(); });
    return Ref<T>(static_cast<T*>(made));
}

// The component forms forward to the scene object.
template <class T>
Ref<T> Component::GetComponent() const {
    return _gameObject->GetComponent<T>();
}
template <class T>
std::vector<Ref<T>> Component::GetComponents() const {
    return _gameObject->GetComponents<T>();
}
template <class T>
Ref<T> Component::GetComponentInParent(bool includeInactive) const {
    return _gameObject->GetComponentInParent<T>(includeInactive);
}
template <class T>
Ref<T> Component::GetComponentInChildren(bool includeInactive) const {
    return _gameObject->GetComponentInChildren<T>(includeInactive);
}
template <class T>
std::vector<Ref<T>> Component::GetComponentsInChildren(bool includeInactive) const {
    return _gameObject->GetComponentsInChildren<T>(includeInactive);
}

}  // namespace Engine
