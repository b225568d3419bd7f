#pragma once
// ODictList<K, V>: a map from a key to a shared list of values, which makes a key's list on
// its first use. `_data` is the map itself and public: callers may read and change it. The
// container's own operations never remove a key.
//
// Sharing: ODictList(d) and Set(key, values) keep the given dictionary or list itself, so
// later changes made through it show in the container; Add(key, values) copies the values.
// Item(k) hands out the key's own list (KeyNotFoundError for a missing key). A null key is
// refused with ArgumentNullError. No lock: one thread at a time.

#include <concepts>
#include <utility>
#include <vector>

#include "foundation/Dictionary.h"
#include "foundation/List.h"

namespace Tarvex::Collections {

template <class K, class V>
class ODictList {
public:
    ODictList() = default;
    explicit ODictList(Dictionary<K, List<V>> d) : _data(std::move(d)) {}

    // The key's own list.
    List<V> Item(const K& k) const { return _data.At(k); }

    // Makes the key's list when missing, then appends the values in order (none: the key
    // gets an empty list).
    // clang-format off
    template <class... Vs>
        requires(std::convertible_to<const Vs&, V> && ...)
    void Add(const K& key, const Vs&... values) {
        // clang-format on
        List<V>& list = ListOf(key);
        (list.push_back(V(values)), ...);
    }
    // Appends copies of the values.
    void Add(const K& key, const List<V>& values) { Append(ListOf(key), values.Items()); }
    void Add(const K& key, const std::vector<V>& values) { Append(ListOf(key), values); }

    // The key's list becomes `values` itself.
    void Set(const K& key, List<V> values) { _data.Set(key, std::move(values)); }

    bool ContainsKey(const K& k) const { return _data.ContainsKey(k); }

    Dictionary<K, List<V>> _data;

private:
    List<V>& ListOf(const K& key) {
        if (List<V>* list = _data.Find(key)) return *list;
        _data.Add(key, List<V>());
        return *_data.Find(key);
    }
    static void Append(List<V>& list, const std::vector<V>& values) {
        // Copied first, so that adding a list to itself doubles it cleanly.
        const std::vector<V> copy = values;
        list.Items().insert(list.Items().end(), copy.begin(), copy.end());
    }
};

}  // namespace Tarvex::Collections
