#pragma once
// OList: static operations over shared lists (List.h). Building a list from an array or from
// delimited text, printing a list as delimited text, taking a sub-list by index window, by
// count or by predicate, converting a list to another item type or to a dictionary, removing
// repeated items in place, and a binary search driven by a three-way condition.
//
// Every operation except RemoveSame and Remove leaves its inputs as they were and returns a
// new list or dictionary. Functions passed in are called on the caller's thread, in the order
// stated, and not kept; an empty std::function (or a null function pointer) throws
// NullReferenceError when it would first be called. A null list throws NullReferenceError.
// Text is split by the text split (TextSplit.h), items are converted by the value conversion
// (Convert.h) and printed in their default text form or through the composite format
// (Format.h), all in the calling thread's current culture. Positions are 32-bit signed
// counts from 0. No lock: a list must not change on another thread while an operation walks
// it.
//
// A caller's function may change the list it is walked over: the walk keeps the items it was
// given alive (also when the function points the caller's handle at another list), and a
// function that changes the number of items ends the walk with InvalidOperationError, as the
// dictionary walks do. The filters, conversions, ListToDict, Remove and ListToString with a
// function give the function a copy of the item, which stays whole whatever the function
// does; FindHalf gives it the list's own item (its probes are positions in the list), which a
// function that changes the list must not read afterwards.

#include <concepts>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "foundation/Convert.h"
#include "foundation/Dictionary.h"
#include "foundation/Errors.h"
#include "foundation/Format.h"
#include "foundation/KeyEquality.h"
#include "foundation/List.h"
#include "foundation/TextSplit.h"

namespace Tarvex::Collections {

namespace detail {

// Calls `f`, refusing a null one.
template <class F, class... A>
decltype(auto) Invoke(F& f, A&&... args) {
    if constexpr (CanBeNull<F>) {
        if (IsNullValue(f)) throw NullReferenceError();
    }
    return std::invoke(f, std::forward<A>(args)...);
}

// Calls a function of text with a piece: as a view when it takes one, else as a string.
template <class F>
decltype(auto) InvokeOnText(F& f, std::string_view piece) {
    if constexpr (std::is_invocable_v<F&, std::string_view>)
        return Invoke(f, piece);
    else
        return Invoke(f, std::string(piece));
}

// The items of `list` from `start` to `end` inclusive, clamped to the list; 64-bit bounds so
// that no window computation overflows.
template <class T>
List<T> Window(const List<T>& list, std::int64_t start, std::int64_t end) {
    const auto& items = list.Items();
    const auto size = static_cast<std::int64_t>(items.size());
    if (end >= size) end = size - 1;
    if (start < 0) start = 0;
    List<T> result;
    if (start <= end) result.Items().assign(items.begin() + start, items.begin() + end + 1);
    return result;
}

[[noreturn]] inline void ThrowCollectionChanged() {
    throw InvalidOperationError("Collection was modified; enumeration operation may not execute.");
}

// Calls fn(item) for each item of `items` in order with a copy of the item (fn may move from
// it); InvalidOperationError once fn has changed the number of items.
template <class T, class Fn>
void ForEachCopy(const std::vector<T>& items, Fn&& fn) {
    const std::size_t count = items.size();
    for (std::size_t i = 0; i < count; ++i) {
        T item = items[i];
        fn(item);
        if (items.size() != count) ThrowCollectionChanged();
    }
}
// The same over a shared list, whose items stay alive for the walk whatever fn does to the
// caller's handle.
template <class T, class Fn>
void ForEachCopy(const List<T>& list, Fn&& fn) {
    const List<T> held = list;
    ForEachCopy(held.Items(), fn);
}

template <class T>
void ThrowIfNullItem(const T& item) {
    if constexpr (CanBeNull<T>) {
        if (IsNullValue(item)) throw ArgumentNullError("item");
    }
}

}  // namespace detail

struct OList {
    // ---- building ----

    template <class T>
    static List<T> CreateList(const std::vector<T>& vs) {
        return List<T>(vs);
    }
    template <class T>
    static List<T> CreateList(std::string_view strList, const std::vector<std::string>& c) {
        return CreateListByString<T>(strList, c, SplitOption::DropEmpty);
    }
    template <class T>
    static List<T> CreateList(std::string_view strList, const std::vector<std::string>& c,
                              SplitOption stringSplitOption) {
        return CreateListByString<T>(strList, c, stringSplitOption);
    }
    template <class T>
    static List<T> CreateList(std::string_view strList, std::string_view c, SplitOption stringSplitOption) {
        return CreateListByString<T>(strList, std::span<const std::string_view>(&c, 1), stringSplitOption);
    }
    // clang-format off
    template <class T, class F>
        requires std::is_invocable_v<F&, std::string_view> || std::is_invocable_v<F&, std::string>
    static List<T> CreateList(std::string_view strList, std::string_view c, F func) {
        // clang-format on
        return CreateListByString<T>(strList, std::span<const std::string_view>(&c, 1), SplitOption::DropEmpty, func);
    }
    // clang-format off
    template <class T, class F>
        requires std::is_invocable_v<F&, std::string_view> || std::is_invocable_v<F&, std::string>
    static List<T> CreateList(std::string_view strList, std::string_view c, SplitOption stringSplitOption, F func) {
        // clang-format on
        return CreateListByString<T>(strList, std::span<const std::string_view>(&c, 1), stringSplitOption, func);
    }

    // The worker behind the parsing forms: split, then convert each piece to T (or pass it
    // through `func`) in order.
    template <class T>
    static List<T> CreateListByString(std::string_view strList, const std::vector<std::string>& c,
                                      SplitOption stringSplitOption) {
        const std::vector<std::string_view> views(c.begin(), c.end());
        return CreateListByString<T>(strList, std::span<const std::string_view>(views), stringSplitOption);
    }
    template <class T>
    static List<T> CreateListByString(std::string_view strList, std::span<const std::string_view> c,
                                      SplitOption stringSplitOption) {
        const Culture& culture = Culture::Current();
        List<T> result;
        auto& items = result.Items();
        ForEachPiece(strList, c, stringSplitOption,
                     [&](std::string_view piece) { items.push_back(ConvertValue<T>(piece, culture)); });
        return result;
    }
    template <class T, class F>
    static List<T> CreateListByString(std::string_view strList, std::span<const std::string_view> c,
                                      SplitOption stringSplitOption, F& func) {
        List<T> result;
        auto& items = result.Items();
        ForEachPiece(strList, c, stringSplitOption,
                     [&](std::string_view piece) { items.push_back(detail::InvokeOnText(func, piece)); });
        return result;
    }

    // ---- printing ----

    template <class T>
    static std::string ListToString(const List<T>& list) {
        return ListToString(list, std::string_view());
    }
    template <class T>
    static std::string ListToString(const List<T>& list, std::string_view c) {
        const Culture& culture = Culture::Current();
        return Join(list, c, [&](std::string& out, const T& item) { AppendText(out, item, culture); });
    }
    // Each item through the composite format `format` ("{0}" stands for the item).
    template <class T>
    static std::string ListToString(const List<T>& list, std::string_view c, std::string_view format) {
        const Culture& culture = Culture::Current();
        return Join(list, c, [&](std::string& out, const T& item) { AppendFormat(out, culture, format, item); });
    }
    template <class T>
    static std::string ListToString(const List<T>& list, std::string_view c, const char* format) {
        return ListToString(list, c, std::string_view(format));
    }
    // `func(item)` for each item; a null result adds nothing.
    // clang-format off
    template <class T, class F>
        requires std::is_invocable_v<F&, const T&>
    static std::string ListToString(const List<T>& list, std::string_view c, F func) {
        // clang-format on
        const Culture& culture = Culture::Current();
        std::string out;
        bool first = true;
        detail::ForEachCopy(list, [&](T& item) {
            if (!first) out += c;
            first = false;
            AppendText(out, detail::Invoke(func, std::as_const(item)), culture);
        });
        return out;
    }

    // ---- windows and filters ----

    // The items from `startIndex` to `endIndex` inclusive that lie inside the list.
    template <class T>
    static List<T> SubListByIndex(const List<T>& list, std::int32_t startIndex, std::int32_t endIndex) {
        return detail::Window(list, startIndex, endIndex);
    }
    template <class T>
    static List<T> SubListByIndex(const List<T>& list, std::int32_t startIndex) {
        return detail::Window(list, startIndex, static_cast<std::int64_t>(list.size()) - 1);
    }
    // The window of `num` items from the requested start, `startIndex` + `num` - 1 computed in
    // 64 bits (a window end beyond the 32-bit range is clamped to the list like any other).
    template <class T>
    static List<T> SubListByNum(const List<T>& list, std::int32_t startIndex, std::int32_t num) {
        return detail::Window(list, startIndex, static_cast<std::int64_t>(startIndex) + num - 1);
    }
    template <class T, class F>
    static List<T> SubListByFun(const List<T>& list, F ac) {
        return Filter(list, ac);
    }
    template <class T, class F>
    static List<T> SubListByFun(const std::vector<T>& list, F ac) {
        return Filter(list, ac);
    }

    // ---- conversions ----

    // clang-format off
    template <class T, class T2, class F>
        requires std::is_invocable_v<F&, const T&>
    static List<T2> ListToType(const List<T>& list, F convertFn) {
        // clang-format on
        List<T2> result;
        auto& out = result.Items();
        out.reserve(list.size());
        detail::ForEachCopy(list, [&](T& item) { out.push_back(detail::Invoke(convertFn, std::as_const(item))); });
        return result;
    }
    // `result` becomes a new list of the value-converted items, set only once every item has
    // converted (a failing item leaves `result` as it was).
    template <class T, class T2>
    static void ListToType(const List<T>& list, List<T2>& result) {
        const Culture& culture = Culture::Current();
        List<T2> converted;
        auto& out = converted.Items();
        out.reserve(list.size());
        for (const auto& item : list.Items()) out.push_back(ConvertValue<T2>(item, culture));
        result = converted;
    }

    template <class K, class T, class F>
    static Dictionary<K, T> ListToDict(const List<T>& list, F getKey) {
        Dictionary<K, T> result;
        detail::ForEachCopy(list, [&](T& item) {
            K key = detail::Invoke(getKey, std::as_const(item));
            result.Add(key, std::move(item));
        });
        return result;
    }
    template <class K, class T, class O, class FK, class FV>
    static Dictionary<K, T> ListToDict(const List<O>& list, FK getKey, FV getValue) {
        Dictionary<K, T> result;
        detail::ForEachCopy(list, [&](O& item) {
            K key = detail::Invoke(getKey, std::as_const(item));
            result.Add(key, detail::Invoke(getValue, std::as_const(item)));
        });
        return result;
    }

    // ---- in place ----

    // Removes repeated items (by the key equality, KeyEquality.h), keeping the first of each in
    // its place. A null item throws
    // ArgumentNullError; the removals before it stay.
    template <class T>
    static void RemoveSame(List<T>& list) {
        auto& items = list.Items();
        std::unordered_set<T, KeyHash<T>, KeyEqual<T>> seen;
        std::size_t write = 0;
        for (std::size_t read = 0; read < items.size(); ++read) {
            if (IsNullValue(items[read])) {
                // Keep what was kept so far and everything not yet read.
                items.erase(items.begin() + static_cast<std::ptrdiff_t>(write),
                            items.begin() + static_cast<std::ptrdiff_t>(read));
                throw ArgumentNullError("item");
            }
            if (seen.insert(items[read]).second) {
                if (write != read) items[write] = std::move(items[read]);
                ++write;
            }
        }
        items.resize(write);
    }

    // Removes every item whose key `func(item)` repeats (by the key equality) the key of an
    // earlier kept item. `func` is called once for each removed item and twice for each kept
    // one (the second key is the one recorded). A null key throws ArgumentNullError; the
    // removals before it stay.
    template <class T, class K, class F>
    static void Remove(List<T>& fs, F func) {
        List<T> held = fs;  // the items stay alive whatever func does to the caller's handle
        auto& items = held.Items();
        std::unordered_set<K, KeyHash<K>, KeyEqual<K>> keys;
        for (std::size_t i = 0; i < items.size();) {
            const std::size_t count = items.size();
            const T item = items[i];
            K key = detail::Invoke(func, item);
            if (items.size() != count) detail::ThrowCollectionChanged();
            detail::ThrowIfNullItem(key);
            if (keys.count(key)) {
                items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            K recorded = detail::Invoke(func, item);
            if (items.size() != count) detail::ThrowCollectionChanged();
            detail::ThrowIfNullItem(recorded);
            keys.insert(std::move(recorded));
            ++i;
        }
    }

    // ---- search ----

    // The index of an item for which `condition` gives 0, or -1. `condition(item)` is negative
    // when the sought item lies before `item`, positive when after it. The two ends are probed
    // first (a one-item list is probed twice), then the open interval between them is halved.
    template <class T, class F>
    static std::int32_t FindHalf(const List<T>& list, F condition) {
        const List<T> held = list;
        if (held.empty()) return -1;
        if (Probe(held, condition, 0) == 0) return 0;
        std::int32_t max = held.Count() - 1;
        if (Probe(held, condition, max) == 0) return max;
        std::int32_t min = 0;
        GetHalf(held, condition, min, max);
        return min;
    }

    // The narrowing step of FindHalf over the open interval (min, max).
    template <class T, class F>
    static void GetHalf(const List<T>& list, F& condition, std::int32_t& min, std::int32_t& max) {
        const List<T> held = list;
        while (max - min >= 2) {
            const std::int32_t mid = min + (max - min) / 2;
            const auto sign = Probe(held, condition, mid);
            if (sign == 0) {
                min = max = mid;
                return;
            }
            if (sign < 0)
                max = mid;
            else
                min = mid;
        }
        min = max = -1;
    }

private:
    // condition(list[at]); InvalidOperationError when the condition changed the number of items.
    template <class T, class F>
    static auto Probe(const List<T>& list, F& condition, std::int32_t at) {
        const auto& items = list.Items();
        const std::size_t count = items.size();
        if (at < 0 || static_cast<std::size_t>(at) >= count) detail::ThrowCollectionChanged();
        auto sign = detail::Invoke(condition, items[static_cast<std::size_t>(at)]);
        if (items.size() != count) detail::ThrowCollectionChanged();
        return sign;
    }

    template <class T, class AppendItem>
    static std::string Join(const List<T>& list, std::string_view c, AppendItem appendItem) {
        std::string out;
        const std::size_t count = list.size();
        for (std::size_t i = 0; i < count; ++i) {
            appendItem(out, list[i]);
            if (i + 1 < count) out += c;
        }
        return out;
    }

    template <class Items, class F>
    static auto Filter(const Items& items, F& ac) {
        using T = typename Items::value_type;
        List<T> result;
        detail::ForEachCopy(items, [&](T& item) {
            if (detail::Invoke(ac, std::as_const(item))) result.push_back(std::move(item));
        });
        return result;
    }
};

}  // namespace Tarvex::Collections
