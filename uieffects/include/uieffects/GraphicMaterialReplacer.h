#pragma once
// A material modifier that renders its graphic with a configured material in place of the one
// the chain gives it (no copy is made). Disabled, or given no material, it passes the incoming
// one on. Enabling, disabling and setting the material mark the graphic on its object.
//
// Runs in the editor's edit mode as in play mode. Main thread only.

#include "engine/assets/Material.h"
#include "engine/core/Behaviour.h"
#include "engine/core/StructureVersion.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/MaterialModifier.h"

namespace UIEffects {

class GraphicMaterialReplacer : public Engine::Behaviour, public Engine::UI::IMaterialModifier {
public:
    static constexpr bool runInEditMode = true;

    // The replacement material (none: the graphic renders with none while this is enabled).
    Engine::Ref<Engine::Material> Material() const { return material; }
    // Stores the material, then marks the graphic.
    void SetMaterial(const Engine::Ref<Engine::Material>& value);

    Engine::Ref<Engine::Material> GetModifiedMaterial(const Engine::Ref<Engine::Material>& baseMaterial) override;

    // Marks the UI graphic on this object for a rebuild of its material; nothing without one.
    void SetMaterialDirty();

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    Engine::Ref<Engine::Material> material;
    Engine::StructureCached<Engine::UI::Graphic*> _graphic;  // the graphic on this object
};

}  // namespace UIEffects
