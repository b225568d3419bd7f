#pragma once
// Shared by the material components: marking the UI graphic on a component's own object.

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Graphic.h"

namespace UIEffects::detail {

// Marks the graphic on `component`'s object for a rebuild of its material; nothing without one.
inline void MarkGraphicOf(const Engine::Component& component) {
    if (auto graphic = component.GetComponent<Engine::UI::Graphic>()) graphic->SetMaterialDirty();
}

}  // namespace UIEffects::detail
