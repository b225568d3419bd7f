#pragma once
// The structure version: one number for the whole engine that moves whenever the shape of the
// scene changes in a way that lookups by type, parent or child can see.
//
// It moves on every change of a parent or of the order of siblings (SetParent, SetSiblingIndex),
// of the components of an object (AddComponent, the destruction of a component or of an object,
// a transform replaced by UseTransform), of activity (SetActive and the activity of the objects
// below that follows from it) and of the enabled state of a behaviour (SetEnabled and every
// change of "active and enabled"). Other rooms add their own structural changes (the UI moves it
// on every change of masking: engine/ui/Mask.h). It moves before the callbacks that such a change
// runs (Awake, OnEnable, OnDisable, OnParentChanged), so they already see the new number.
//
// What it is for: an object may keep the answer of a lookup (a component found on its parent,
// the components of its children, a count of masks above it) together with the version it was
// found at, and reuse the answer, raw pointers included, while the version is unchanged. Any
// change that could alter the answer, or free an object it points to, moves the version, so
// such a cache never gives what a fresh lookup would not: a lookup made on every use and one
// cached this way behave alike. The number only grows (also across ResetForTests), so a cache
// from before a reset is never taken for current.
//
// Main thread only, like the scene it describes.

#include <cstdint>
#include <vector>

namespace Engine {

namespace detail {
inline uint64_t structureVersion = 1;
// Moves the version: called by every structural change listed above.
inline void StructureChanged() noexcept { ++structureVersion; }
}  // namespace detail

// The current structure version; never 0, so 0 can mark a cache that was never filled.
inline uint64_t StructureVersion() noexcept { return detail::structureVersion; }

// One lookup's answer kept with the version it was found at: Get(find) calls find() again only
// when the version has moved since the last call, and gives the kept answer otherwise. For
// answers that follow from the scene's structure alone (as above); a pointer it keeps is safe
// to use while the version stands.
template <class T>
class StructureCached {
public:
    template <class Find>
    T Get(Find&& find) {
        const uint64_t now = StructureVersion();
        if (_version != now) {
            _value = find();
            _version = now;
        }
        return _value;
    }

private:
    T _value{};
    uint64_t _version = 0;
};

// A list that follows from the structure (the modifiers a rebuild applies), kept as
// StructureCached keeps one answer, for walks that may begin again inside themselves. Begin
// (gather) starts a walk of the kept list, filling it again through gather(std::vector<Item>&)
// when the version has moved. A walk begun while another is going (a rebuild run from inside
// the walk) gathers a list of its own and leaves the outer walk's list as it is.
template <class Item>
class StructureCachedList {
public:
    class Walk {
    public:
        Walk(const Walk&) = delete;
        Walk& operator=(const Walk&) = delete;
        ~Walk() {
            if (_outer) _owner._walking = false;
        }

        typename std::vector<Item>::const_iterator begin() const { return _items->begin(); }
        typename std::vector<Item>::const_iterator end() const { return _items->end(); }
        // Whether the structure has moved since the walk began: only then can an object that
        // an item points to have been destroyed.
        bool StructureMoved() const noexcept { return StructureVersion() != _version; }

    private:
        friend class StructureCachedList;
        template <class Gather>
        Walk(StructureCachedList& owner, Gather& gather) : _owner(owner), _outer(!owner._walking) {
            if (!_outer) {
                gather(_nested);
                _items = &_nested;
            } else {
                if (owner._version != StructureVersion()) {
                    gather(owner._items);
                    owner._version = StructureVersion();
                }
                _items = &owner._items;
                owner._walking = true;
            }
            _version = StructureVersion();
        }

        StructureCachedList& _owner;
        const bool _outer;  // this walk holds the kept list
        std::vector<Item> _nested;
        const std::vector<Item>* _items = nullptr;
        uint64_t _version = 0;
    };

    template <class Gather>
    Walk Begin(Gather&& gather) {
        return Walk(*this, gather);
    }

private:
    std::vector<Item> _items;
    uint64_t _version = 0;  // 0: never gathered
    bool _walking = false;  // a walk holds _items
};

}  // namespace Engine
