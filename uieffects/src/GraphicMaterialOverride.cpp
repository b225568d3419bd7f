#include "uieffects/GraphicMaterialOverride.h"

#include <stdexcept>

#include "MarkGraphic.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"

namespace UIEffects {

void GraphicMaterialOverride::SetMaterialDirty() { detail::MarkGraphicOf(*this, _graphic); }

GraphicMaterialOverride::ModifierSequence GraphicMaterialOverride::GetModifiers(bool includeInactive) {
    return ModifierSequence(*this, includeInactive);
}

void GraphicMaterialOverride::RefuseOverlap() const {
    if (_walk)
        throw std::logic_error(
            "GraphicMaterialOverride::GetModifiers: a walk began while another walk of the same override was going");
}

void GraphicMaterialOverride::GatherApplied(std::vector<Applied>& out) {
    out.clear();
    // Every component of every child, less those of inactive children: which components are
    // enabled is asked on every rebuild.
    for (IMaterialPropertyModifier& modifier : GetModifiers(true))
        if (modifier.sceneObject()->activeSelf())
            out.push_back({&modifier, dynamic_cast<const Engine::Object*>(&modifier),
                           dynamic_cast<const GraphicPropertyOverride<void>*>(&modifier)});
}

void GraphicMaterialOverride::ModifyMaterial(Engine::Material& modifiedMaterial) {
    RefuseOverlap();
    _modifiers.clear();  // what a complete walk leaves
    // Whatever the components destroy keeps its memory until this scope ends.
    Engine::detail::CallScope scope;
    // A rebuild run from inside this one walks a list of its own.
    const auto applied = _applied.Begin([this](std::vector<Applied>& out) { GatherApplied(out); });
    for (const Applied& a : applied) {
        // Only a change of structure can have destroyed a component since the walk began.
        if (applied.StructureMoved() && (!a.object || a.object->IsDestroyed())) continue;
        const bool applies = a.own ? a.own->Applies() : a.modifier->enabled() && !a.modifier->PropertyName().empty();
        if (applies) a.modifier->ApplyModifiedProperty(modifiedMaterial);
    }
}

void GraphicMaterialOverride::OnEnable() { SetMaterialDirty(); }

void GraphicMaterialOverride::OnDisable() { SetMaterialDirty(); }

// ---- the walk ----

GraphicMaterialOverride::ModifierSequence::~ModifierSequence() {
    if (GraphicMaterialOverride* owner = _owner.Get(); owner && owner->_walk == this) owner->_walk = nullptr;
}

GraphicMaterialOverride::ModifierSequence::iterator GraphicMaterialOverride::ModifierSequence::begin() {
    GraphicMaterialOverride& owner = *_owner;
    owner.RefuseOverlap();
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
