/*
 * Destroys an object with Destroy while the application plays, otherwise with DestroyImmediate.
 */
#include "engine/ui/EditMode.h"

#include "engine/core/Application.h"

namespace Engine {

void DestroyForMode(Object* object) {
    if (Application::isPlaying())
        Destroy(object);
    else
        DestroyImmediate(object);
}

}  // namespace Engine
