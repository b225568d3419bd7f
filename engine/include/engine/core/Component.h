#pragma once
// The base of everything that sits on a scene object: its transform, behaviours, and later
// renderers and UI graphics.

#include <vector>

#include "engine/core/Object.h"

namespace Engine {

class GameObject;
class Transform;

class Component : public Object {
public:
    // The scene object this component sits on (kept while the component is alive).
    GameObject* gameObject() const noexcept { return _gameObject; }
    Transform* transform() const noexcept;

    // A component is named after its scene object.
    const std::string& name() const override;
    void SetName(std::string name) override;

    // The lookups of the component's scene object (see GameObject).
    template <class T>
    Ref<T> GetComponent() const;
    template <class T>
    std::vector<Ref<T>> GetComponents() const;
    template <class T>
    Ref<T> GetComponentInParent(bool includeInactive = false) const;
    template <class T>
    Ref<T> GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    std::vector<Ref<T>> GetComponentsInChildren(bool includeInactive = false) const;

protected:
    // Components are made by GameObject::AddComponent<T>(args...), which passes the scene object
    // to this constructor; so gameObject() is already set inside a derived constructor. Made any
    // other way, it throws std::logic_error.
    Component();
    // Detaches the component from its object and completes its destruction.
    void DestroyNow() override;

private:
    friend class detail::Core;
    friend class GameObject;

    GameObject* _gameObject;
};

}  // namespace Engine
