#pragma once
// One value per request kind, found by the kind's number: the loading road's pools of idle
// loaders, looked up on every load. A kind outside the enumeration (a record filled by hand)
// gets a value of its own too, kept apart. Not synchronised: the manager's thread owns it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>

#include "resources/NL_Info.h"

namespace QX::detail {

template <class T>
class KindTable {
public:
    T& operator[](NResType type) {
        const auto i = static_cast<std::size_t>(static_cast<std::int32_t>(type));
        return i < kKinds ? _known[i] : _other[type];
    }

    // Whether no value holds anything (each value is a container).
    bool empty() const {
        for (const T& v : _known)
            if (!v.empty()) return false;
        for (const auto& [type, v] : _other)
            if (!v.empty()) return false;
        return true;
    }

private:
    static constexpr std::size_t kKinds = static_cast<std::size_t>(NResType::BehaviorTree) + 1;

    std::array<T, kKinds> _known;
    std::map<NResType, T> _other;
};

}  // namespace QX::detail
