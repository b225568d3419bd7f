#pragma once
// A dictionary that enumerates in insertion order. Not thread-safe: see LockDict.

#include <cstddef>
#include <optional>

#include "zutil/OrderedMap.h"

namespace QX {

template <typename K, typename T>
class Dict {
public:
    OrderedMap<K, T> _data;  // enumerates (key, value) pairs in insertion order

    // Stores d under k, replacing a present value (the key keeps its place).
    void Add(const K& k, T d) { _data.insert_or_assign(k, std::move(d)); }

    // The value under k, or nothing when k is absent.
    std::optional<T> operator[](const K& k) const {
        auto it = _data.find(k);
        if (it == _data.end()) return std::nullopt;
        return it->second;
    }

    // Copies the value under k into out; false (out untouched) when k is absent.
    bool TryGet(const K& k, T& out) const {
        auto it = _data.find(k);
        if (it == _data.end()) return false;
        out = it->second;
        return true;
    }

    bool Remove(const K& k) { return _data.erase(k) != 0; }
    bool ContainsKey(const K& k) const { return _data.contains(k); }
    size_t Count() const { return _data.size(); }
    void Clear() { _data.clear(); }
};

}  // namespace QX
