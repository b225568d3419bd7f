#pragma once
// Play mode and the editor's edit mode, as UI components meet them.
//
// - Application::isPlaying() tells the modes apart (edit mode exists only on the editor
//   platform: see core/Application.h).
// - A behaviour class that declares `static constexpr bool runInEditMode = true;` gets its
//   lifecycle callbacks in edit mode too (core/Behaviour.h); the mark is inherited by
//   subclasses. Graphics, images, masks and canvases carry it.
// - Objects that the UI makes for itself carry hide flags (core/Object.h): DontSaveInEditor 4,
//   DontSaveInBuild 16, DontSaveInEditorAndBuild 20, DontUnloadUnusedAsset 32, DontSave 52.
// - DestroyForMode destroys the way each mode wants: deferred to the end of the frame in play
//   mode (Destroy), at once in edit mode (DestroyImmediate), where no frame may come to do it.
//
// Main thread only.

#include "engine/core/Object.h"

namespace Engine {

void DestroyForMode(Object* object);
template <class T>
void DestroyForMode(const Ref<T>& ref) {
    DestroyForMode(detail::AsObject(ref.Get()));
}

}  // namespace Engine
