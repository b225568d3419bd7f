#pragma once
// OArray: static operations over arrays (std::vector): printing a range of an array as
// delimited text, finding the first item that matches a predicate or equals a value, and
// collecting all matching items. No operation changes the array; the collecting operations
// return a new list or array. A predicate that is an empty std::function throws
// NullReferenceError when it would first be called. One thread at a time.

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "foundation/Convert.h"
#include "foundation/Errors.h"
#include "foundation/KeyEquality.h"
#include "foundation/List.h"
#include "foundation/OList.h"

namespace Tarvex::Collections {

struct OArray {
    // The items from `startIndex`, at most `num` of them, in their default text forms with the
    // separator `format` between them (`format` is the separator itself, not a composite
    // format). A start at or past the end, or an empty range, gives "". A negative start with a
    // non-empty range throws ArgumentOutOfRangeError before any item is read.
    template <class T>
    static std::string ArrayToString(const std::vector<T>& array, std::int32_t startIndex, std::int32_t num,
                                     std::string_view format) {
        const auto length = static_cast<std::int64_t>(array.size());
        if (startIndex >= length) return {};
        std::int64_t end = static_cast<std::int64_t>(startIndex) + num;
        if (end > length) end = length;
        if (end <= startIndex) return {};
        if (startIndex < 0) throw ArgumentOutOfRangeError("startIndex");
        const Culture& culture = Culture::Current();
        std::string out;
        for (std::int64_t i = startIndex; i < end; ++i) {
            AppendText(out, array[static_cast<std::size_t>(i)], culture);
            if (i + 1 < end) out += format;
        }
        return out;
    }
    template <class T>
    static std::string ArrayToString(const std::vector<T>& array) {
        return ArrayToString(array, 0, Length(array), {});
    }
    template <class T>
    static std::string ArrayToString(const std::vector<T>& array, std::int32_t startIndex) {
        return ArrayToString(array, startIndex, Length(array), {});
    }
    template <class T>
    static std::string ArrayToString(const std::vector<T>& array, std::string_view format) {
        return ArrayToString(array, 0, Length(array), format);
    }
    template <class T>
    static std::string ArrayToString(const std::vector<T>& array, std::int32_t startIndex, std::string_view format) {
        return ArrayToString(array, startIndex, Length(array), format);
    }

    // The first item for which `func` holds, or T's default value (null, zero, false).
    // clang-format off
    template <class T, class F>
        requires std::is_invocable_r_v<bool, F&, const T&>
    static T Find(const std::vector<T>& ts, F func) {
        // clang-format on
        for (const auto& item : ts) {
            if (detail::Invoke(func, item)) return item;
        }
        return T{};
    }
    // The index of the first item equal to `t` by the key equality (KeyEquality.h, under which a
    // floating-point NaN equals NaN), or -1. A null item reached before a match throws
    // NullReferenceError.
    template <class T>
    static std::int32_t Find(const std::vector<T>& ts, const T& t) {
        for (std::size_t i = 0; i < ts.size(); ++i) {
            if constexpr (CanBeNull<T>) {
                if (IsNullValue(ts[i])) throw NullReferenceError();
            }
            if (ItemEquals(ts[i], t)) return static_cast<std::int32_t>(i);
        }
        return -1;
    }

    template <class T, class F>
    static List<T> FindAllList(const std::vector<T>& ts, F func) {
        return OList::SubListByFun(ts, func);
    }
    template <class T, class F>
    static std::vector<T> FindAll(const std::vector<T>& ts, F func) {
        return FindAllList(ts, func).Items();
    }

private:
    template <class T>
    static std::int32_t Length(const std::vector<T>& array) {
        return static_cast<std::int32_t>(array.size());
    }
    template <class T>
    static bool ItemEquals(const T& item, const T& t) {
        return KeyEqual<T>{}(item, t);
    }
};

}  // namespace Tarvex::Collections
