#pragma once
// What "null" means for a value of the foundation library: an empty std::optional, a null
// pointer (raw, std::shared_ptr, std::unique_ptr), an empty std::function, and a shared list or
// dictionary in its null state (any type with a member `bool IsNull() const`). Every other
// value, text included, is never null. Printing skips null items and the maps refuse null
// keys through this one test. Pure functions; any thread.

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace Tarvex {

namespace detail {
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsSmartPointer : std::false_type {};
template <class T>
struct IsSmartPointer<std::shared_ptr<T>> : std::true_type {};
template <class T, class D>
struct IsSmartPointer<std::unique_ptr<T, D>> : std::true_type {};
template <class T>
struct IsFunction : std::false_type {};
template <class S>
struct IsFunction<std::function<S>> : std::true_type {};
}  // namespace detail

// Whether values of T can be null at all.
// clang-format off
template <class T>
inline constexpr bool CanBeNull = detail::IsOptional<T>::value || detail::IsSmartPointer<T>::value ||
                                  detail::IsFunction<T>::value || std::is_pointer_v<T> ||
                                  std::is_null_pointer_v<T> ||
                                  requires(const T& v) { { v.IsNull() } -> std::convertible_to<bool>; };
// clang-format on

// Whether `value` is null (always false for types that cannot be null).
template <class T>
constexpr bool IsNullValue(const T& value) {
    if constexpr (std::is_null_pointer_v<T>) {
        return true;
    } else if constexpr (detail::IsOptional<T>::value) {
        return !value.has_value();
    } else if constexpr (detail::IsSmartPointer<T>::value || detail::IsFunction<T>::value || std::is_pointer_v<T>) {
        return !value;
        // clang-format off
    } else if constexpr (requires { { value.IsNull() } -> std::convertible_to<bool>; }) {
        // clang-format on
        return value.IsNull();
    } else {
        return false;
    }
}

}  // namespace Tarvex
