#pragma once
// The base of material modifiers that render a graphic with one modified copy of its material.
//
// The component sits on the scene object of a UI graphic and takes part in the graphic's
// material chain (engine/ui/MaterialModifier.h). On every rebuild of the graphic it refills
// its one copy, the buffer, from the incoming material (every property value), lets the
// subclass change the copy (ModifyMaterial), and hands the copy on; the shared material is
// never touched. A new buffer is made only when the incoming material, or its shader, is
// another than the one the buffer was made from; the old buffer is then destroyed. While the
// component is disabled the incoming material passes unchanged and the buffer is kept, to be
// taken up again when it is enabled.
//
// Every refill starts again from the incoming material: the buffer then holds exactly its
// property values (a value that ModifyMaterial wrote on an earlier rebuild, also for a
// property that the incoming material lacks, survives only when it is written again).
//
// Copies are named after the graphic's material: "<name> OVERRIDE" for the buffer, "<name>
// EDITOR" for GetEditorMaterial's, and under masks (an incoming "_Stencil" of N >= 1) "<name>
// OVERRIDE MASKED N"; a kept buffer is renamed when N changes (the masks' variant that it was
// made from is kept while the graphic moves to another depth). They carry hide flags 20 (not
// saved with the scene, nor into builds). Copies are destroyed at once in the editor's edit
// mode and at the end of the frame in play mode (engine/ui/EditMode.h); the buffer goes when
// the component is destroyed, also when it never was active.
//
// Main thread only.

#include <optional>
#include <string>
#include <string_view>

#include "engine/assets/Material.h"
#include "engine/core/Behaviour.h"
#include "engine/ui/MaterialModifier.h"

namespace UIEffects {

class BufferedMaterialModifier : public Engine::Behaviour, public Engine::UI::IMaterialModifier {
public:
    // The shader property id of "_Stencil".
    static const int Stencil;

    // The material-modifier hook: `baseMaterial` as it came when this component is disabled or
    // no material is given, else the buffer, refilled from `baseMaterial` and modified.
    Engine::Ref<Engine::Material> GetModifiedMaterial(const Engine::Ref<Engine::Material>& baseMaterial) final;

    // A new modified copy of `baseMaterial`, named "<name> EDITOR", that this component does not
    // keep: the caller owns it and destroys it. Asks neither the enabled flag nor the buffer.
    // Throws std::invalid_argument when no material is given.
    Engine::Ref<Engine::Material> GetEditorMaterial(const Engine::Ref<Engine::Material>& baseMaterial);

protected:
    BufferedMaterialModifier() = default;

    // Changes the copy, which holds the incoming material's values.
    virtual void ModifyMaterial(Engine::Material& modifiedMaterial) = 0;

    void OnRelease() override;

private:
    // The stencil reference of a material: its "_Stencil" as an integer when that is 1 or more.
    static std::optional<int> GetStencilId(const Engine::Ref<Engine::Material>& material);
    // A new material on `baseMaterial`'s shader, named and flagged as above; its values are
    // the shader's defaults until the caller copies them.
    Engine::Ref<Engine::Material> CreateNewMaterial(const Engine::Ref<Engine::Material>& baseMaterial,
                                                    std::string_view suffix);
    // The name of a copy of `baseMaterial` with that suffix (warns "No graphic found" without a
    // graphic on the object).
    std::string CopyName(const Engine::Ref<Engine::Material>& baseMaterial, std::string_view suffix) const;
    void DestroyBuffer();

    Engine::Ref<Engine::Material> _bufferedMaterial;        // owned
    Engine::Ref<Engine::Material> _bufferedMaterialSource;  // what it was made from; not owned
    std::optional<int> _bufferedStencil;                    // the stencil reference its name says
};

}  // namespace UIEffects
