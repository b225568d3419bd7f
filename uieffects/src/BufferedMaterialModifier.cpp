#include "uieffects/BufferedMaterialModifier.h"

#include <stdexcept>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/services/Log.h"
#include "engine/ui/EditMode.h"
#include "engine/ui/Graphic.h"

namespace UIEffects {

namespace {

constexpr std::string_view kMaskedFormat = "{0} MASKED {1}";
constexpr std::string_view kBufferSuffix = "OVERRIDE";

// kMaskedFormat with {0} the suffix and {1} the stencil reference.
std::string MaskedSuffix(std::string_view suffix, int stencil) {
    std::string text;
    for (size_t i = 0; i < kMaskedFormat.size(); ++i) {
        if (kMaskedFormat.compare(i, 3, "{0}") == 0) {
            text += suffix;
            i += 2;
        } else if (kMaskedFormat.compare(i, 3, "{1}") == 0) {
            text += std::to_string(stencil);
            i += 2;
        } else {
            text += kMaskedFormat[i];
        }
    }
    return text;
}

}  // namespace

const int BufferedMaterialModifier::Stencil = Engine::PropertyToID("_Stencil");

Engine::Ref<Engine::Material> BufferedMaterialModifier::GetModifiedMaterial(
    const Engine::Ref<Engine::Material>& baseMaterial) {
    if (!enabled() || !baseMaterial) return baseMaterial;
    const bool keep = _bufferedMaterial && _bufferedMaterial->shader() == baseMaterial->shader() &&
                      _bufferedMaterialSource == baseMaterial;
    const std::optional<int> stencil = GetStencilId(baseMaterial);
    if (!keep) {
        DestroyBuffer();
        _bufferedMaterial = CreateNewMaterial(baseMaterial, kBufferSuffix);
        _bufferedMaterialSource = baseMaterial;
    } else if (stencil != _bufferedStencil) {
        // The masks' variant is kept while its depth changes: the name follows the depth.
        _bufferedMaterial->SetName(CopyName(baseMaterial, kBufferSuffix));
    }
    _bufferedStencil = stencil;
    // Exactly the incoming values: what an earlier ModifyMaterial wrote for a property that the
    // incoming material lacks must not outlive the component that wrote it.
    _bufferedMaterial->ReplacePropertiesFromMaterial(*baseMaterial);
    ModifyMaterial(*_bufferedMaterial);
    return _bufferedMaterial;
}

Engine::Ref<Engine::Material> BufferedMaterialModifier::GetEditorMaterial(
    const Engine::Ref<Engine::Material>& baseMaterial) {
    if (!baseMaterial) throw std::invalid_argument("GetEditorMaterial: no material given");
    Engine::Ref<Engine::Material> copy = CreateNewMaterial(baseMaterial, "EDITOR");
    copy->ReplacePropertiesFromMaterial(*baseMaterial);
    ModifyMaterial(*copy);
    return copy;
}

std::optional<int> BufferedMaterialModifier::GetStencilId(const Engine::Ref<Engine::Material>& material) {
    if (!material) return std::nullopt;
    const int stencil = material->GetInt(Stencil);  // 0 when it has none
    if (stencil <= 0) return std::nullopt;
    return stencil;
}

std::string BufferedMaterialModifier::CopyName(const Engine::Ref<Engine::Material>& baseMaterial,
                                               std::string_view suffix) const {
    // The name comes from the graphic's own material (the canvas default when it has none);
    // the stencil from the incoming one, which may be the masks' variant of it.
    Engine::Ref<Engine::Material> nameSource;
    if (auto graphic = GetComponent<Engine::UI::Graphic>()) {
        nameSource = graphic->material();
    } else {
        Engine::Log::Warning("No graphic found");
    }
    if (!nameSource) nameSource = baseMaterial;
    std::string name = nameSource->name() + " ";
    if (const auto stencil = GetStencilId(baseMaterial))
        name += MaskedSuffix(suffix, *stencil);
    else
        name += suffix;
    return name;
}

Engine::Ref<Engine::Material> BufferedMaterialModifier::CreateNewMaterial(
    const Engine::Ref<Engine::Material>& baseMaterial, std::string_view suffix) {
    auto material = Engine::Material::Create(baseMaterial->shader(), CopyName(baseMaterial, suffix));
    material->SetHideFlags(Engine::HideFlags::DontSaveInEditorAndBuild);
    return material;
}

void BufferedMaterialModifier::DestroyBuffer() {
    // The field keeps its handle, which reads as none from now on.
    Engine::DestroyForMode(_bufferedMaterial);
}

// In every case, also for a component that never was active and whose buffer a direct rebuild
// of its graphic made.
void BufferedMaterialModifier::OnRelease() { DestroyBuffer(); }

}  // namespace UIEffects
