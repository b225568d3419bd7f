#pragma once
// Scenes: the root objects of the running scene, and scene changes.

#include <string>
#include <vector>

#include "engine/core/GameObject.h"

namespace Engine {

// Marks a root object (or the object of a component) to survive scene loads. Marking an object
// that has a parent logs a warning; the mark then matters once the object is a root again.
void DontDestroyOnLoad(Object* object);
template <class T>
void DontDestroyOnLoad(const Ref<T>& ref) {
    DontDestroyOnLoad(detail::AsObject(ref.Get()));
}

struct SceneManager {
    // Destroys, at once and with their callbacks, every root object not marked by
    // DontDestroyOnLoad, then makes `name` the active scene.
    static void LoadScene(const std::string& name);
    // The name of the active scene ("" before the first load).
    static const std::string& activeSceneName();
    // The root objects, in scene order.
    static std::vector<Ref<GameObject>> GetRootObjects();
};

}  // namespace Engine
