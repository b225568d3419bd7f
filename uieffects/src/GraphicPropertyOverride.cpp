/*
 * Keeps a property component tied to the override and the graphic on its parent object. A change
 * of name or enabled state resolves the shader property id again where needed and marks the
 * parent's graphic; that graphic's rebuild then runs GraphicMaterialOverride, which collects the
 * values of its children.
 */
#include "uieffects/GraphicPropertyOverride.h"

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/services/Log.h"
#include "uieffects/GraphicMaterialOverride.h"

namespace UIEffects {

namespace detail {

void WarnNoDefaultValue(const Engine::Object* component) {
    Engine::Log::Warning("Could not retrieve material default value", component);
}

}  // namespace detail

void GraphicPropertyOverride<void>::SetPropertyName(std::string name) {
    propertyName = std::move(name);
    SetMaterialDirty(true);
}

void GraphicPropertyOverride<void>::SetMaterialDirty(bool renewId) {
    // The id is kept between calls, so a rename must pass true or values would still go to the old
    // property.
    if (renewId || PropertyId == 0) PropertyId = Engine::PropertyToID(propertyName);
    // Marking the parent's override marks the graphic on its object, the parent's graphic.
    const Parent parent = _parent.Get([this] { return FindParent(); });
    // A parent without a GraphicMaterialOverride has nothing that gathers this value, so its
    // graphic is left alone.
    if (parent.override && parent.graphic) parent.graphic->SetMaterialDirty();
}

GraphicPropertyOverride<void>::Parent GraphicPropertyOverride<void>::FindParent() const {
    Engine::Transform* parent = transform()->parent();
    if (!parent) return {};
    Engine::GameObject* go = parent->gameObject();
    return {go->GetComponent<GraphicMaterialOverride>().Get(), go->GetComponent<Engine::UI::Graphic>().Get()};
}

Engine::Ref<GraphicMaterialOverride> GraphicPropertyOverride<void>::ParentOverride() const {
    return Engine::Ref<GraphicMaterialOverride>(_parent.Get([this] { return FindParent(); }).override);
}

Engine::Ref<Engine::UI::Graphic> GraphicPropertyOverride<void>::ParentGraphic() const {
    return Engine::Ref<Engine::UI::Graphic>(_parent.Get([this] { return FindParent(); }).graphic);
}

int GraphicPropertyOverride<void>::ResolvedPropertyId() {
    // A component that never was enabled has not computed its id yet (0 is no id).
    if (PropertyId == 0) PropertyId = Engine::PropertyToID(propertyName);
    return PropertyId;
}

void GraphicPropertyOverride<void>::OnEnable() { SetMaterialDirty(true); }

// The mark lets the next rebuild leave this component's value out.
void GraphicPropertyOverride<void>::OnDisable() { SetMaterialDirty(false); }

}  // namespace UIEffects
