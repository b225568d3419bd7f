#pragma once
// The base of everything that sits on a scene object: its transform, behaviours, and later
// renderers and UI graphics.

#include <cstddef>
#include <limits>
#include <typeinfo>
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

// The component as a T (a component class or an interface that components implement), or null:
// what dynamic_cast<T*> gives, quick after the first component of each kind. The answer depends
// on the component's dynamic type alone, and so does the place of the T inside it; the first
// component of each dynamic type pays one dynamic_cast, later ones their type's identity
// (typeid) and a search of the few types met so far, where a cast to an interface would search
// the class hierarchy and compare type names every time. The lookups of GameObject use it.
// Main thread only.
template <class T>
T* ComponentAs(Component* component) {
    struct Answer {
        const std::type_info* type;
        std::ptrdiff_t offset;  // of the T from the component; kNotA when the type is no T
    };
    static constexpr std::ptrdiff_t kNotA = std::numeric_limits<std::ptrdiff_t>::min();
    static std::vector<Answer> answers;  // by dynamic type, in the order met
    if (!component) return nullptr;
    const std::type_info* type = &typeid(*component);
    for (const Answer& a : answers)
        if (a.type == type)
            return a.offset == kNotA ? nullptr : reinterpret_cast<T*>(reinterpret_cast<char*>(component) + a.offset);
    T* cast = dynamic_cast<T*>(component);
    answers.push_back({type, cast ? reinterpret_cast<char*>(cast) - reinterpret_cast<char*>(component) : kNotA});
    return cast;
}

}  // namespace Engine
