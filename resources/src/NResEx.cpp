#include "resources/NResEx.h"

#include <stdexcept>
#include <string_view>

#include "engine/assets/Assets.h"
#include "engine/ui/Graphic.h"

namespace QX {

using Engine::Ref;

Ref<Engine::Shader> NResEx::GetCheckShader(const Ref<Engine::Shader>& s) {
    if (!s) throw std::invalid_argument("NResEx::GetCheckShader: the shader is absent");
    const std::string& key = s->name();
    auto it = _shaders.find(key);
    // An entry whose shader has been destroyed since (a bundle's own shader, unloaded with its
    // bundle) would hand every later material an absent shader: look that name up afresh.
    if (it != _shaders.end() && it->second) return it->second;

    std::string_view name = key;
    constexpr std::string_view prefix = "SysEx/";
    if (name.starts_with(prefix)) name.remove_prefix(prefix.size());
    Ref<Engine::Shader> found = Engine::Shader::Find(name);
    if (!found) found = s;
    _shaders.insert_or_assign(key, found);
    return found;
}

void NResEx::Rebind(const Ref<Engine::Material>& material) {
    // A material whose shader is gone (a bundle's, unloaded with it) has no name to look up.
    if (material && material->shader()) material->SetShader(GetCheckShader(material->shader()));
}

void NResEx::SetTemplateShader(Engine::Transform* t) {
    if (!t) throw std::invalid_argument("NResEx::SetTemplateShader: the transform is null");
    Engine::GameObject* object = t->gameObject();
    if (auto renderer = object->GetComponent<Engine::Renderer>()) {
        for (const auto& material : renderer->sharedMaterials) Rebind(material);
    }
    if (auto projector = object->GetComponent<Engine::Projector>()) Rebind(projector->material);
    // A graphic's material is its own or, without one, the canvas's default UI material.
    if (auto graphic = object->GetComponent<Engine::UI::Graphic>()) Rebind(graphic->material());
    for (std::size_t i = 0; i < t->childCount(); ++i) SetTemplateShader(t->GetChild(i));
}

void NResEx::SetChildMeshs(Engine::Transform* parent, std::vector<Ref<Engine::GameObject>>& list) {
    Engine::GameObject* object = parent->gameObject();
    auto animator = object->GetComponent<Engine::Animator>();
    if (!animator || !animator->runtimeAnimatorController) {
        object->SetStatic(true);
        list.emplace_back(object);
    }
    // The child count is read again at every turn.
    for (std::size_t i = 0; i < parent->childCount(); ++i) SetChildMeshs(parent->GetChild(i), list);
}

std::vector<Ref<Engine::GameObject>> NResEx::CombineStaticMeshs(Engine::Transform* parent) {
    if (!parent) throw std::invalid_argument("NResEx::CombineStaticMeshs: the parent is null");
    std::vector<Ref<Engine::GameObject>> list;
    for (std::size_t i = 0; i < parent->childCount(); ++i) SetChildMeshs(parent->GetChild(i), list);
    return list;
}

}  // namespace QX
