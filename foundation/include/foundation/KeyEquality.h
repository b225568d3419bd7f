#pragma once
// The one equality that the foundation's maps and same-value checks use for keys and items:
// the key type's own equality, except that floating-point values compare as values, so that
// every NaN equals every NaN (whatever its sign and payload) and 0.0 equals -0.0. The hash
// agrees with it. Dictionary keys, RemoveSame, Remove's keys and OArray::Find all go through
// these. Pure functions; any thread.

#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <type_traits>

namespace Tarvex {

namespace detail {

template <class F>
struct FloatKeyEqual {
    bool operator()(F a, F b) const noexcept { return a == b || (std::isnan(a) && std::isnan(b)); }
};

template <class F>
struct FloatKeyHash {
    std::size_t operator()(F v) const noexcept {
        if (std::isnan(v)) return std::hash<F>{}(std::numeric_limits<F>::quiet_NaN());
        if (v == 0) return std::hash<F>{}(F(0));
        return std::hash<F>{}(v);
    }
};

}  // namespace detail

template <class K>
using KeyEqual = std::conditional_t<std::is_floating_point_v<K>, detail::FloatKeyEqual<K>, std::equal_to<K>>;

template <class K>
using KeyHash = std::conditional_t<std::is_floating_point_v<K>, detail::FloatKeyHash<K>, std::hash<K>>;

}  // namespace Tarvex
