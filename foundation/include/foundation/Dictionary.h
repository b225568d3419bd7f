#pragma once
// The shared dictionary: a handle to one map from keys to values that enumerates its entries
// in the order they were added (a key set again keeps its place; a removed key leaves the
// order of the rest). Copying a handle shares the map, so containers that adopt or hand out
// a dictionary let every holder see later changes; `Copy()` makes a separate one. A handle may
// be null (`Dictionary<K,V>(nullptr)`), where every operation throws NullReferenceError; a
// default-constructed handle is a new empty map.
//
// Keys compare with `Eq` and hash with `Hash` (by default the foundation's key equality,
// KeyEquality.h: the key type's own, text keys exactly, letter case counting, and NaN one key
// equal to itself). A null key (see Null.h) is refused with
// ArgumentNullError.
//   Add(k, v)       adds; DuplicateKeyError when k is present (the map is unchanged)
//   Set(k, v)       adds or replaces
//   operator[], At  the value of k; KeyNotFoundError when k is absent
//   Find(k)         a pointer to the value, or nullptr
//   Remove(k)       removes k; false when it was absent
// Iteration yields `std::pair<const K, V>&` in entry order. `Version()` changes with every
// change of the map's entries (not of a value reached through a reference), so a walker can
// tell that a callback changed the map under it.
//
// == compares entries in order (two null handles are equal); `SameAs` tells whether two
// handles share one map. No lock: used from one thread at a time.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <list>
#include <memory>
#include <unordered_map>
#include <utility>

#include "foundation/Errors.h"
#include "foundation/KeyEquality.h"
#include "foundation/Null.h"

namespace Tarvex {

template <class K, class V, class Hash = KeyHash<K>, class Eq = KeyEqual<K>>
class Dictionary {
public:
    using key_type = K;
    using mapped_type = V;
    using value_type = std::pair<const K, V>;
    using Entries = std::list<value_type>;
    using iterator = typename Entries::iterator;
    using const_iterator = typename Entries::const_iterator;

    // A new empty map.
    Dictionary() : _data(std::make_shared<Data>()) {}
    // The null map.
    Dictionary(std::nullptr_t) noexcept {}
    // A new map of these entries, added in order (DuplicateKeyError on a repeated key).
    Dictionary(std::initializer_list<value_type> entries) : Dictionary() {
        for (const auto& e : entries) Add(e.first, e.second);
    }

    static Dictionary Null() noexcept { return Dictionary(nullptr); }

    bool IsNull() const noexcept { return !_data; }
    explicit operator bool() const noexcept { return static_cast<bool>(_data); }
    bool SameAs(const Dictionary& other) const noexcept { return _data == other._data; }

    Dictionary Copy() const {
        if (!_data) return Dictionary(nullptr);
        Dictionary copy;
        for (const auto& e : D().entries) copy.Add(e.first, e.second);
        return copy;
    }

    std::size_t size() const { return D().entries.size(); }
    std::int32_t Count() const { return static_cast<std::int32_t>(D().entries.size()); }
    bool empty() const { return D().entries.empty(); }
    std::uint64_t Version() const { return D().version; }

    void Add(const K& key, V value) {
        Data& d = D();
        if (d.index.find(NonNull(key)) != d.index.end()) throw DuplicateKeyError();
        Append(d, key, std::move(value));
    }
    // Adds unless the key is present; true when it added.
    bool TryAdd(const K& key, V value) {
        Data& d = D();
        if (d.index.find(NonNull(key)) != d.index.end()) return false;
        Append(d, key, std::move(value));
        return true;
    }
    void Set(const K& key, V value) {
        Data& d = D();
        auto found = d.index.find(NonNull(key));
        if (found == d.index.end()) {
            Append(d, key, std::move(value));
        } else {
            found->second->second = std::move(value);
            ++d.version;
        }
    }

    V& At(const K& key) {
        V* v = Find(key);
        if (!v) throw KeyNotFoundError();
        return *v;
    }
    const V& At(const K& key) const { return const_cast<Dictionary*>(this)->At(key); }
    V& operator[](const K& key) { return At(key); }
    const V& operator[](const K& key) const { return At(key); }

    V* Find(const K& key) {
        Data& d = D();
        auto found = d.index.find(NonNull(key));
        return found == d.index.end() ? nullptr : &found->second->second;
    }
    const V* Find(const K& key) const { return const_cast<Dictionary*>(this)->Find(key); }
    bool ContainsKey(const K& key) const { return Find(key) != nullptr; }
    bool TryGetValue(const K& key, V& value) const {
        const V* v = Find(key);
        if (!v) return false;
        value = *v;
        return true;
    }

    bool Remove(const K& key) {
        Data& d = D();
        auto found = d.index.find(NonNull(key));
        if (found == d.index.end()) return false;
        auto entry = found->second;
        d.index.erase(found);
        d.entries.erase(entry);
        ++d.version;
        return true;
    }
    void Clear() {
        Data& d = D();
        d.index.clear();
        d.entries.clear();
        ++d.version;
    }

    iterator begin() { return D().entries.begin(); }
    iterator end() { return D().entries.end(); }
    const_iterator begin() const { return D().entries.begin(); }
    const_iterator end() const { return D().entries.end(); }

    friend bool operator==(const Dictionary& a, const Dictionary& b) {
        if (!a._data || !b._data) return !a._data && !b._data;
        if (a._data == b._data) return true;
        if (a.size() != b.size()) return false;
        auto i = a.begin();
        for (auto j = b.begin(); j != b.end(); ++i, ++j) {
            if (!Eq{}(i->first, j->first) || !(i->second == j->second)) return false;
        }
        return true;
    }

private:
    // The index keys refer to the keys inside the entry list, whose nodes never move.
    using KeyRef = std::reference_wrapper<const K>;
    struct RefHash {
        std::size_t operator()(KeyRef k) const { return Hash{}(k.get()); }
    };
    struct RefEq {
        bool operator()(KeyRef a, KeyRef b) const { return Eq{}(a.get(), b.get()); }
    };
    struct Data {
        Entries entries;
        std::unordered_map<KeyRef, iterator, RefHash, RefEq> index;
        std::uint64_t version = 0;
    };

    Data& D() const {
        if (!_data) throw NullReferenceError();
        return *_data;
    }
    static KeyRef NonNull(const K& key) {
        if (IsNullValue(key)) throw ArgumentNullError("key");
        return std::cref(key);
    }
    static void Append(Data& d, const K& key, V value) {
        d.entries.emplace_back(key, std::move(value));
        auto entry = std::prev(d.entries.end());
        try {
            d.index.emplace(std::cref(entry->first), entry);
        } catch (...) {
            d.entries.pop_back();
            throw;
        }
        ++d.version;
    }

    std::shared_ptr<Data> _data;
};

}  // namespace Tarvex
