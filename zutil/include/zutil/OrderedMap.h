#pragma once
// A small map that enumerates its pairs in insertion order: a vector of pairs plus a hash index.
// Storing under a present key replaces the value in place; erasing keeps the order of the rest
// (linear in the pairs after the erased one). Iteration may change values, never keys: the pairs
// are std::pair<const K, T>, as in the standard maps, so a key cannot be assigned past the index.
// The index holds positions only (an open-addressing table of 8 bytes a slot, at most half
// full), never a second copy of a key: a map of a hundred thousand paths costs its pairs and
// some 16 bytes a pair more. Not thread-safe.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace QX {

template <typename K, typename T, typename Hash = std::hash<K>>
class OrderedMap {
public:
    using value_type = std::pair<const K, T>;
    using iterator = typename std::vector<value_type>::iterator;
    using const_iterator = typename std::vector<value_type>::const_iterator;

    iterator begin() { return _items.begin(); }
    iterator end() { return _items.end(); }
    const_iterator begin() const { return _items.begin(); }
    const_iterator end() const { return _items.end(); }

    size_t size() const { return _items.size(); }
    bool empty() const { return _items.empty(); }
    // Room for n pairs without growing (a list read in one go knows its size).
    void reserve(size_t n) {
        _items.reserve(n);
        Grow(n);
    }

    iterator find(const K& k) {
        const size_t at = Position(k);
        return at == NotFound ? end() : begin() + static_cast<std::ptrdiff_t>(at);
    }
    const_iterator find(const K& k) const {
        const size_t at = Position(k);
        return at == NotFound ? end() : begin() + static_cast<std::ptrdiff_t>(at);
    }
    bool contains(const K& k) const { return Position(k) != NotFound; }

    // Stores v under k: a new key goes last, a present key keeps its place. True when k was new.
    bool insert_or_assign(const K& k, T v) {
        const std::uint32_t tag = Tag(k);
        if (const size_t at = Position(k, tag); at != NotFound) {
            _items[at].second = std::move(v);
            return false;
        }
        Grow(_items.size() + 1);  // the index first: a pair that cannot be stored leaves it as it was
        _items.emplace_back(k, std::move(v));
        Place(_items.size() - 1, tag);
        return true;
    }

    // Removes k, keeping the order of the others. Gives the number of pairs removed (0 or 1).
    // A const key cannot be assigned, so the pairs after k are taken off the end and put back one
    // place earlier: their keys are copied first, which is the only step that may throw, and
    // leaves the map as it was when it does.
    size_t erase(const K& k) {
        const size_t slot = SlotOf(k, Tag(k));
        if (slot == NotFound) return 0;
        const size_t at = _slots[slot].position - 1;
        const size_t tail = _items.size() - at - 1;
        std::vector<K> keys;
        std::vector<T> values;
        keys.reserve(tail);
        values.reserve(tail);
        for (size_t i = at + 1; i < _items.size(); ++i) keys.push_back(_items[i].first);
        for (size_t i = at + 1; i < _items.size(); ++i) values.push_back(std::move(_items[i].second));
        Unplace(slot);
        // The pairs after k move one place earlier: so do their positions in the index.
        for (size_t j = 0; j < tail; ++j) {
            const size_t moved = SlotOf(keys[j], Tag(keys[j]));
            --_slots[moved].position;
        }
        while (_items.size() > at) _items.pop_back();  // drops k and the moved-from tail; the capacity stays
        for (size_t j = 0; j < tail; ++j) _items.emplace_back(std::move(keys[j]), std::move(values[j]));
        return 1;
    }

    void clear() {
        _items.clear();
        _slots.assign(_slots.size(), Slot{});
    }

private:
    // A slot of the index: the pair's position + 1 (0: empty), and bits of its key's hash, which
    // also choose the slot where its probe begins.
    struct Slot {
        std::uint32_t position = 0;
        std::uint32_t tag = 0;
    };
    static constexpr size_t NotFound = static_cast<size_t>(-1);

    static std::uint32_t Tag(const K& k) {
        // Spread every bit of the hash (an identity hash of a number included) into the top ones.
        const std::uint64_t h = static_cast<std::uint64_t>(Hash{}(k)) * 0x9E3779B97F4A7C15ull;
        return static_cast<std::uint32_t>(h >> 32);
    }
    size_t Mask() const { return _slots.size() - 1; }

    // The slot of k, or NotFound.
    size_t SlotOf(const K& k, std::uint32_t tag) const {
        if (_slots.empty()) return NotFound;
        for (size_t i = tag & Mask();; i = (i + 1) & Mask()) {
            const Slot& slot = _slots[i];
            if (slot.position == 0) return NotFound;
            if (slot.tag == tag && _items[slot.position - 1].first == k) return i;
        }
    }
    size_t Position(const K& k, std::uint32_t tag) const {
        const size_t slot = SlotOf(k, tag);
        return slot == NotFound ? NotFound : _slots[slot].position - 1;
    }
    size_t Position(const K& k) const { return Position(k, Tag(k)); }

    // Puts the pair at position into the first free slot from its tag's one.
    void Place(size_t position, std::uint32_t tag) {
        size_t i = tag & Mask();
        while (_slots[i].position != 0) i = (i + 1) & Mask();
        _slots[i] = Slot{static_cast<std::uint32_t>(position + 1), tag};
    }
    // Empties a slot, moving back the slots after it whose probe would otherwise pass over the gap.
    void Unplace(size_t gap) {
        _slots[gap] = Slot{};
        for (size_t j = (gap + 1) & Mask(); _slots[j].position != 0; j = (j + 1) & Mask()) {
            const size_t home = _slots[j].tag & Mask();
            if (((j - home) & Mask()) >= ((j - gap) & Mask())) {
                _slots[gap] = _slots[j];
                _slots[j] = Slot{};
                gap = j;
            }
        }
    }
    // Room in the index for n pairs, at most half of its slots taken.
    void Grow(size_t n) {
        if (n * 2 <= _slots.size()) return;
        if (n >= (size_t{1} << 31)) throw std::length_error("OrderedMap: too many pairs");
        size_t slots = 16;
        while (slots < n * 2) slots *= 2;
        std::vector<Slot> fresh(slots);  // the old index stays whole when this cannot be had
        _slots.swap(fresh);
        for (size_t p = 0; p < _items.size(); ++p) Place(p, Tag(_items[p].first));
    }

    std::vector<value_type> _items;
    std::vector<Slot> _slots;  // 0 or a power of two of them
};

}  // namespace QX
