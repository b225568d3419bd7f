#pragma once
// Shared by the material components: marking the UI graphic on a component's own object.

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/StructureVersion.h"
#include "engine/ui/Graphic.h"

namespace UIEffects::detail {

// Marks the graphic on `component`'s object for a rebuild of its material; nothing without one.
// `graphic` keeps the lookup while the structure version stands.
inline void MarkGraphicOf(const Engine::Component& component, Engine::StructureCached<Engine::UI::Graphic*>& graphic) {
    if (Engine::UI::Graphic* g = graphic.Get([&] { return component.GetComponent<Engine::UI::Graphic>().Get(); }))
        g->SetMaterialDirty();
}

}  // namespace UIEffects::detail
