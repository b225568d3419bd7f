#pragma once
// A dictionary whose members may be called from several threads at once.

#include <cstddef>
#include <mutex>

#include "zutil/OrderedMap.h"

namespace QX {

template <typename K, typename T>
class LockDict {
public:
    // The map itself, insertion-ordered like Dict's. Touched without the lock: enumerate or
    // clear it directly only while no other thread calls the members below.
    OrderedMap<K, T> _data;

    // Stores d under k, replacing a present value.
    void Add(const K& k, T d) {
        std::lock_guard lock(_mutex);
        _data.insert_or_assign(k, std::move(d));
    }

    bool ContainsKey(const K& k) const {
        std::lock_guard lock(_mutex);
        return _data.contains(k);
    }

    // Copies the value under k into out; false (out untouched) when k is absent.
    bool TryGet(const K& k, T& out) const {
        std::lock_guard lock(_mutex);
        auto it = _data.find(k);
        if (it == _data.end()) return false;
        out = it->second;
        return true;
    }

    size_t Count() const {
        std::lock_guard lock(_mutex);
        return _data.size();
    }

    void Clear() {
        std::lock_guard lock(_mutex);
        _data.clear();
    }

private:
    mutable std::mutex _mutex;  // guards _data for the members above
};

}  // namespace QX
