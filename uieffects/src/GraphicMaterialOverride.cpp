#include "uieffects/GraphicMaterialOverride.h"

#include <stdexcept>

#include "MarkGraphic.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"

namespace UIEffects {

void GraphicMaterialOverride::SetMaterialDirty() { detail::MarkGraphicOf(*this); }

GraphicMaterialOverride::ModifierSequence GraphicMaterialOverride::GetModifiers(bool includeInactive) {
    return ModifierSequence(*this, includeInactive);
}

void GraphicMaterialOverride::ModifyMaterial(Engine::Material& modifiedMaterial) {
    for (IMaterialPropertyModifier& modifier : GetModifiers(false))
        if (!modifier.PropertyName().empty()) modifier.ApplyModifiedProperty(modifiedMaterial);
}

void GraphicMaterialOverride::OnEnable() { SetMaterialDirty(); }

void GraphicMaterialOverride::OnDisable() { SetMaterialDirty(); }

// ---- the walk ----

GraphicMaterialOverride::ModifierSequence::~ModifierSequence() {
    if (GraphicMaterialOverride* owner = _owner.Get(); owner && owner->_walk == this) owner->_walk = nullptr;
}

GraphicMaterialOverride::ModifierSequence::iterator GraphicMaterialOverride::ModifierSequence::begin() {
    GraphicMaterialOverride& owner = *_owner;
    if (owner._walk)
        throw std::logic_error(
            "GraphicMaterialOverride::GetModifiers: a walk began while another walk of the same override was going");
    owner._walk = this;
    _gathered = false;
    _done = false;
    _child = 0;
    _next = 0;
    _current = nullptr;
    Advance();
    return iterator(this);
}

void GraphicMaterialOverride::ModifierSequence::Advance() {
    GraphicMaterialOverride& owner = *_owner;
    auto& list = owner._modifiers;
    const auto& children = owner.transform()->children();
    for (;;) {
        if (_gathered) {
            while (_next < list.size()) {
                IMaterialPropertyModifier* modifier = list[_next++].Get();
                if (modifier && (_includeInactive || modifier->enabled())) {
                    _current = modifier;
                    return;
                }
            }
        }
        if (_child >= children.size()) break;
        Engine::GameObject* child = children[_child++]->gameObject();
        if (!_includeInactive && !child->activeSelf()) continue;
        list.clear();
        child->GetComponents(list);
        _gathered = true;
        _next = 0;
    }
    list.clear();
    _current = nullptr;
    _done = true;
    owner._walk = nullptr;
}

}  // namespace UIEffects
