#pragma once
// A scene component that gives names to scene objects. The scene's author fills two parallel
// lists, names and the objects they stand for; at run time code that holds no references of
// its own (the code loaded at run time above all) finds the objects through it by name.
//
// The lookup map is built from the lists by Init, which runs when the engine creates the
// component (its Awake) and again whenever it is called. Add touches only the lists: until
// Init runs again the indexer and Has do not see the new name, while Count, Keys and Objects
// do at once. A destroyed object stays in the map: the indexer still returns it (an absent
// handle), Has reports false.
//
// Errors: Init raises DuplicateKeyError at a name already in the map and
// ArgumentOutOfRangeError at a name without an object at its position, keeping the entries
// added before it (objects beyond the last name are ignored); the indexer raises
// KeyNotFoundError for a name not in the map; before the first Init the indexer and Has raise
// NullReferenceError.
//
// Threads: the engine's main thread only; no lock.

#include <cstdint>
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "foundation/Dictionary.h"
#include "foundation/List.h"

namespace Tarvex::Collections {

class OSceneObjectConfig : public Engine::Behaviour {
public:
    OSceneObjectConfig() = default;
    // With the lists as the scene stored them (they are adopted, not copied).
    OSceneObjectConfig(List<std::string> keys, List<Engine::Ref<Engine::GameObject>> objects)
        : o_Keys(std::move(keys)), o_Objects(std::move(objects)) {}

    // Rebuilds the map from the two lists.
    void Init();

    // The lists themselves, not copies.
    List<std::string> Keys() const { return o_Keys; }
    List<Engine::Ref<Engine::GameObject>> Objects() const { return o_Objects; }

    // The object that the map holds for `key`.
    Engine::Ref<Engine::GameObject> operator[](const std::string& key) const;

    // Appends `key` to the names and `obj` to the objects.
    void Add(const std::string& key, Engine::Ref<Engine::GameObject> obj);

    // The number of names in the list (not of entries in the map).
    std::int32_t Count() const { return o_Keys.Count(); }

    // Whether the map holds `key` and its object still exists.
    bool Has(const std::string& key) const;

protected:
    void Awake() override { Init(); }

    List<std::string> o_Keys;
    List<Engine::Ref<Engine::GameObject>> o_Objects;

private:
    Dictionary<std::string, Engine::Ref<Engine::GameObject>> _dictData = nullptr;  // null until the first Init
};

}  // namespace Tarvex::Collections
