#pragma once
// A material modifier whose copy of the graphic's material takes the values of the property
// components on the direct children of its scene object.
//
// Each property component (GraphicPropertyOverride.h) sits on a direct child of the object that
// holds the UI graphic and this override, and marks the override when its value changes
// (SetMaterialDirty); on the graphic's next rebuild the override refills its buffer
// (BufferedMaterialModifier.h) and has every enabled component of every active child write
// its value into it, children in hierarchy order and components in component order, so that
// of two components setting one property the later wins. Components with an empty property
// name are left out.
//
// GetModifiers is lazy through an input iterator, not a coroutine generator: the sequence that
// it returns does nothing until begin() is called, and then goes through the children one by
// one as its iterator is advanced (the sequence object holds the walk's place). Every walk of one override gathers each child's
// components into one list that the override keeps (its capacity reused) and empties when a
// walk ends; so walks of one override must not overlap, and beginning a walk while another is
// still going throws std::logic_error. A walk abandoned before its end is over when its
// sequence object goes, leaving in the list the components of the child it reached.
//
// A rebuild finds the components to apply as such a complete walk would (and, like one, throws
// std::logic_error while a walk is going, and leaves the gathering list empty), but keeps what
// it found while the structure version stands (engine/core/StructureVersion.h): a new parent,
// a component added or removed, an object activated or deactivated and a component enabled or
// disabled all move it, so every rebuild applies what a fresh walk would find. The enabled flag
// and the property name are asked again on every rebuild.
//
// Runs in the editor's edit mode as in play mode. Main thread only.

#include <cstddef>
#include <iterator>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/StructureVersion.h"
#include "engine/ui/Graphic.h"
#include "uieffects/BufferedMaterialModifier.h"
#include "uieffects/GraphicPropertyOverride.h"
#include "uieffects/IMaterialPropertyModifier.h"

namespace UIEffects {

class GraphicMaterialOverride : public BufferedMaterialModifier {
public:
    static constexpr bool runInEditMode = true;

    class ModifierSequence;

    // Marks the UI graphic on this object for a rebuild of its material; nothing without one.
    void SetMaterialDirty();

    // The property components of the direct children: of the active children (their own flag;
    // their parents are not asked) the enabled components, or with includeInactive every
    // component of every child. Grandchildren and this object are never searched.
    ModifierSequence GetModifiers(bool includeInactive);

    // The gathering list: the components of the child that the walk in progress (or the last
    // abandoned one) reached; empty after a complete walk.
    const std::vector<Engine::Ref<IMaterialPropertyModifier>>& modifiers() const noexcept { return _modifiers; }

protected:
    void ModifyMaterial(Engine::Material& modifiedMaterial) override;
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class ModifierSequence;

    // A component that rebuilds apply, with the engine object it is (for its destroyed state).
    // Our own property components are asked their flag and name directly.
    struct Applied {
        IMaterialPropertyModifier* modifier;
        const Engine::Object* object;
        const GraphicPropertyOverride<void>* own;  // the same, when it is one of ours
    };

    // Throws std::logic_error while a walk is going.
    void RefuseOverlap() const;
    // The components of the active children, in walk order, found by a complete walk.
    void GatherApplied(std::vector<Applied>& out);

    std::vector<Engine::Ref<IMaterialPropertyModifier>> _modifiers;
    // clang-format off
    const ModifierSequence* _walk = nullptr;  // the walk in progress, if any
    Engine::StructureCachedList<Applied> _applied;  // GatherApplied's answer
    Engine::StructureCached<Engine::UI::Graphic*> _graphic;  // the graphic on this object
};
// clang-format on

// One lazy walk of GetModifiers. Neither copied nor moved: use it where it is returned
// (`for (IMaterialPropertyModifier& m : override.GetModifiers(false))`). Each begin() starts a
// new walk; a walk ends when its iterator reaches the end.
class GraphicMaterialOverride::ModifierSequence {
public:
    class iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = IMaterialPropertyModifier;
        using difference_type = std::ptrdiff_t;
        using reference = IMaterialPropertyModifier&;
        using pointer = IMaterialPropertyModifier*;

        iterator() = default;
        reference operator*() const { return *_walk->_current; }
        pointer operator->() const { return _walk->_current; }
        iterator& operator++() {
            _walk->Advance();
            return *this;
        }
        void operator++(int) { ++*this; }
        friend bool operator==(const iterator& it, std::default_sentinel_t) noexcept { return it.AtEnd(); }

    private:
        friend class ModifierSequence;
        explicit iterator(ModifierSequence* walk) : _walk(walk) {}
        bool AtEnd() const noexcept { return !_walk || _walk->_done; }
        ModifierSequence* _walk = nullptr;
    };

    ModifierSequence(const ModifierSequence&) = delete;
    ModifierSequence& operator=(const ModifierSequence&) = delete;
    ~ModifierSequence();

    // Starts a walk: throws std::logic_error while another walk of the override is going, and
    // MissingObjectError when the override has been destroyed.
    iterator begin();
    std::default_sentinel_t end() const noexcept { return {}; }

private:
    friend class GraphicMaterialOverride;
    ModifierSequence(GraphicMaterialOverride& owner, bool includeInactive)
        : _owner(&owner), _includeInactive(includeInactive) {}
    // Moves to the next component to yield, or ends the walk.
    void Advance();

    Engine::Ref<GraphicMaterialOverride> _owner;
    bool _includeInactive;
    bool _gathered = false;  // the list holds the components of the child before _child
    bool _done = true;
    // clang-format off
    size_t _child = 0;       // the next child to look at
    size_t _next = 0;        // the next place in the list
    IMaterialPropertyModifier* _current = nullptr;
    // clang-format on
};

}  // namespace UIEffects
