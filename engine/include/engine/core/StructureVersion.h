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

}  // namespace Engine
