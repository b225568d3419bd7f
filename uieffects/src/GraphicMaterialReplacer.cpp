/*
 * Hands the graphic on its own object a replacement material while enabled; a new value or enabled
 * state marks that graphic for a rebuild.
 */
#include "uieffects/GraphicMaterialReplacer.h"

#include "MarkGraphic.h"

namespace UIEffects {

void GraphicMaterialReplacer::SetMaterial(const Engine::Ref<Engine::Material>& value) {
    material = value;
    SetMaterialDirty();
}

Engine::Ref<Engine::Material> GraphicMaterialReplacer::GetModifiedMaterial(
    const Engine::Ref<Engine::Material>& baseMaterial) {
    if (!enabled() || !baseMaterial) return baseMaterial;
    return material;
}

void GraphicMaterialReplacer::SetMaterialDirty() { detail::MarkGraphicOf(*this, _graphic); }

void GraphicMaterialReplacer::OnEnable() { SetMaterialDirty(); }

// The rebuild this asks for gives baseMaterial back.
void GraphicMaterialReplacer::OnDisable() { SetMaterialDirty(); }

}  // namespace UIEffects
