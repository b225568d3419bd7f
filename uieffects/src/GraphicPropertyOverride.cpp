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

namespace {
template <class T>
Engine::Ref<T> OnParentOf(const Engine::Component& component) {
    Engine::Transform* parent = component.transform()->parent();
    return parent ? parent->gameObject()->GetComponent<T>() : Engine::Ref<T>();
}
}  // namespace

}  // namespace detail

void GraphicPropertyOverride<void>::SetPropertyName(std::string name) {
    propertyName = std::move(name);
    SetMaterialDirty(true);
}

void GraphicPropertyOverride<void>::SetMaterialDirty(bool renewId) {
    if (renewId || PropertyId == 0) PropertyId = Engine::PropertyToID(propertyName);
    if (auto parent = ParentOverride()) parent->SetMaterialDirty();
}

Engine::Ref<GraphicMaterialOverride> GraphicPropertyOverride<void>::ParentOverride() const {
    return detail::OnParentOf<GraphicMaterialOverride>(*this);
}

Engine::Ref<Engine::UI::Graphic> GraphicPropertyOverride<void>::ParentGraphic() const {
    return detail::OnParentOf<Engine::UI::Graphic>(*this);
}

int GraphicPropertyOverride<void>::ResolvedPropertyId() {
    // A component that never was enabled has not computed its id yet (0 is no id).
    if (PropertyId == 0) PropertyId = Engine::PropertyToID(propertyName);
    return PropertyId;
}

void GraphicPropertyOverride<void>::OnEnable() { SetMaterialDirty(true); }

void GraphicPropertyOverride<void>::OnDisable() { SetMaterialDirty(false); }

}  // namespace UIEffects
