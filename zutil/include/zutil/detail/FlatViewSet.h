#pragma once
// A set of string views kept in one flat array, for keys whose text lives elsewhere and outlives
// its entry (the file paths of loads in flight, viewed in the records that hold them).
//
// Open addressing with linear probing; each slot keeps its key's hash, so a look-up reads one
// stretch of the array and compares text only when the hashes match. A removal shifts the rest
// of its run back, so no marks of removed keys pile up. At most half the slots are in use; the
// array doubles when needed and keeps its room when emptied. A node-based map costs an
// allocation per key and a chain of scattered nodes per look-up and removal, which the
// manager's thousands of queued loads turn into cache misses.
//
// Not synchronised: one thread owns a set.

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include "zutil/detail/StringHash.h"

namespace QX::detail {

class FlatViewSet {
public:
    // Adds the key unless an equal one is there. Gives the stored view (the one added first) and
    // whether this call added it.
    std::pair<std::string_view, bool> Insert(std::string_view key) { return Insert(key, Hash(key)); }
    // The same with the key's Hash worked out by the caller, who may keep it for the Erase.
    std::pair<std::string_view, bool> Insert(std::string_view key, std::size_t hash) {
        if ((_size + 1) * 2 > _slots.size()) Grow();
        for (std::size_t i = hash & Mask();; i = (i + 1) & Mask()) {
            Slot& s = _slots[i];
            if (!s.used) {
                s = {hash, key, true};
                ++_size;
                return {key, true};
            }
            if (s.hash == hash && s.key == key) return {s.key, false};
        }
    }

    bool Contains(std::string_view key) const { return Find(key, Hash(key)) != kNone; }

    // Removes the key equal to `key`; false when there is none.
    bool Erase(std::string_view key) { return Erase(key, Hash(key)); }
    // The same with the key's Hash given.
    bool Erase(std::string_view key, std::size_t hash) {
        std::size_t hole = Find(key, hash);
        if (hole == kNone) return false;
        // Each later entry of the run moves into the hole when the hole lies between its home
        // slot and where it is, so that every entry stays reachable from its home.
        for (std::size_t j = (hole + 1) & Mask(); _slots[j].used; j = (j + 1) & Mask()) {
            const std::size_t home = _slots[j].hash & Mask();
            if (((j - home) & Mask()) >= ((j - hole) & Mask())) {
                _slots[hole] = _slots[j];
                hole = j;
            }
        }
        _slots[hole].used = false;
        --_size;
        return true;
    }

    void clear() {
        for (auto& s : _slots) s.used = false;
        _size = 0;
    }
    bool empty() const { return _size == 0; }

    // The hash the set keeps for a key.
    static std::size_t Hash(std::string_view key) { return StringHash{}(key); }
    std::size_t size() const { return _size; }

private:
    struct Slot {
        std::size_t hash = 0;
        std::string_view key;
        bool used = false;
    };
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    static constexpr std::size_t kFirstSlots = 64;

    std::size_t Mask() const { return _slots.size() - 1; }

    std::size_t Find(std::string_view key, std::size_t hash) const {
        if (_size == 0) return kNone;
        for (std::size_t i = hash & Mask();; i = (i + 1) & Mask()) {
            const Slot& s = _slots[i];
            if (!s.used) return kNone;
            if (s.hash == hash && s.key == key) return i;
        }
    }

    void Grow() {
        std::vector<Slot> old(_slots.empty() ? kFirstSlots : _slots.size() * 2);
        old.swap(_slots);
        for (const Slot& s : old) {
            if (!s.used) continue;
            std::size_t i = s.hash & Mask();
            while (_slots[i].used) i = (i + 1) & Mask();
            _slots[i] = s;
        }
    }

    std::vector<Slot> _slots;  // a power of two in size, or empty
    std::size_t _size = 0;
};

}  // namespace QX::detail
