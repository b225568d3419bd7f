/*
 * Tells whether a mask clips, and marks the graphics of a subtree for a material rebuild when
 * masking there changes.
 */
#include "engine/ui/Mask.h"

#include "engine/core/GameObject.h"
#include "engine/core/StructureVersion.h"

namespace Engine::UI {

Mask::Mask() { gameObject()->UseTransform<RectTransform>(); }

Ref<Graphic> Mask::graphic() const { return GetComponent<Graphic>(); }

RectTransform* Mask::rectTransform() const { return dynamic_cast<RectTransform*>(transform()); }

bool Mask::MaskEnabled() const {
    // Graphic::CountMasks adds a stencil level only for masks that pass both tests here.
    if (!isActiveAndEnabled()) return false;
    auto g = graphic();
    return g && g->isActiveAndEnabled();
}

void MaskingChanged(GameObject& top) {
    detail::StructureChanged();  // the stencil depths below may have changed
    // Marking only queues work; a disabled graphic is not queued until its OnEnable marks it
    // again.
    for (auto& g : top.GetComponentsInChildren<Graphic>(true)) g->SetMaterialDirty();
}

void Mask::OnEnable() { MaskingChanged(*gameObject()); }
void Mask::OnDisable() { MaskingChanged(*gameObject()); }

}  // namespace Engine::UI
