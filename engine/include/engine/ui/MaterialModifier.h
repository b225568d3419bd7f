#pragma once
// The material-modifier hook of UI graphics.
//
// When a graphic rebuilds its rendering material (see Graphic.h), its material, or the stencil
// variant of it when the graphic lies under masks, is handed to every component on the
// graphic's scene object that implements IMaterialModifier, in component order; each gets the
// result of the one before, and the last result is what the graphic renders with. A modifier
// that is a behaviour with its enabled flag cleared is left out of the chain.
//
// The chain runs only after the graphic was marked (Graphic::SetMaterialDirty). A modifier
// whose answer would change (it was enabled or disabled, a value it applies changed) marks
// its graphic itself, typically from OnEnable and OnDisable. Main thread only.

#include "engine/assets/Material.h"
#include "engine/core/Object.h"

namespace Engine::UI {

class IMaterialModifier {
public:
    virtual ~IMaterialModifier() = default;
    // The material to render with, given the one the chain has so far (which may be none).
    virtual Ref<Material> GetModifiedMaterial(const Ref<Material>& baseMaterial) = 0;
};

}  // namespace Engine::UI
