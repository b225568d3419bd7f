#pragma once
// A small map that enumerates its pairs in insertion order: a vector of pairs plus a hash index.
// Storing under a present key replaces the value in place; erasing keeps the order of the rest
// (linear in the pairs after the erased one). Iteration may change values, never keys: the pairs
// are std::pair<const K, T>, as in the standard maps, so a key cannot be assigned past the index.

#include <cstddef>
#include <functional>
#include <unordered_map>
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
        _index.reserve(n);
    }

    iterator find(const K& k) {
        auto it = _index.find(k);
        return it == _index.end() ? end() : begin() + static_cast<std::ptrdiff_t>(it->second);
    }
    const_iterator find(const K& k) const {
        auto it = _index.find(k);
        return it == _index.end() ? end() : begin() + static_cast<std::ptrdiff_t>(it->second);
    }
    bool contains(const K& k) const { return _index.contains(k); }

    // Stores v under k: a new key goes last, a present key keeps its place. True when k was new.
    bool insert_or_assign(const K& k, T v) {
        auto [it, added] = _index.try_emplace(k, _items.size());
        if (added) {
            try {
                _items.emplace_back(k, std::move(v));
            } catch (...) {
                _index.erase(it);
                throw;
            }
        } else {
            _items[it->second].second = std::move(v);
        }
        return added;
    }

    // Removes k, keeping the order of the others. Gives the number of pairs removed (0 or 1).
    // A const key cannot be assigned, so the pairs after k are taken off the end and put back one
    // place earlier: their keys are copied first, which is the only step that may throw, and
    // leaves the map as it was when it does.
    size_t erase(const K& k) {
        auto it = _index.find(k);
        if (it == _index.end()) return 0;
        const size_t at = it->second;
        const size_t tail = _items.size() - at - 1;
        std::vector<K> keys;
        std::vector<T> values;
        keys.reserve(tail);
        values.reserve(tail);
        for (size_t i = at + 1; i < _items.size(); ++i) keys.push_back(_items[i].first);
        for (size_t i = at + 1; i < _items.size(); ++i) values.push_back(std::move(_items[i].second));
        _index.erase(it);
        while (_items.size() > at) _items.pop_back();  // drops k and the moved-from tail; the capacity stays
        for (size_t j = 0; j < tail; ++j) {
            _items.emplace_back(std::move(keys[j]), std::move(values[j]));
            _index.find(_items.back().first)->second = at + j;
        }
        return 1;
    }

    void clear() {
        _items.clear();
        _index.clear();
    }

private:
    std::vector<value_type> _items;
    std::unordered_map<K, size_t, Hash> _index;  // key -> position in _items
};

}  // namespace QX
