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
    if (!keep) {
        DestroyBuffer();
        _bufferedMaterial = CreateNewMaterial(baseMaterial, "OVERRIDE");
        _bufferedMaterialSource = baseMaterial;
    }
    _bufferedMaterial->CopyPropertiesFromMaterial(*baseMaterial);
    ModifyMaterial(*_bufferedMaterial);
    return _bufferedMaterial;
}

Engine::Ref<Engine::Material> BufferedMaterialModifier::GetEditorMaterial(
    const Engine::Ref<Engine::Material>& baseMaterial) {
    if (!baseMaterial) throw std::invalid_argument("GetEditorMaterial: no material given");
    Engine::Ref<Engine::Material> copy = CreateNewMaterial(baseMaterial, "EDITOR");
    copy->CopyPropertiesFromMaterial(*baseMaterial);
    ModifyMaterial(*copy);
    return copy;
}

std::optional<int> BufferedMaterialModifier::GetStencilId(const Engine::Ref<Engine::Material>& material) {
    if (!material || !material->HasProperty(Stencil)) return std::nullopt;
    const int stencil = material->GetInt(Stencil);
    if (stencil <= 0) return std::nullopt;
    return stencil;
}

Engine::Ref<Engine::Material> BufferedMaterialModifier::CreateNewMaterial(
    const Engine::Ref<Engine::Material>& baseMaterial, std::string_view suffix) {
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
    auto material = Engine::Material::Create(baseMaterial->shader(), std::move(name));
    material->SetHideFlags(Engine::HideFlags::DontSaveInEditorAndBuild);
    return material;
}

void BufferedMaterialModifier::DestroyBuffer() {
    // The field keeps its handle, which reads as none from now on.
    Engine::DestroyForMode(_bufferedMaterial);
}

void BufferedMaterialModifier::OnDestroy() { DestroyBuffer(); }

}  // namespace UIEffects
