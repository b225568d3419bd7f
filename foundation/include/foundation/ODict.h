#pragma once
// ODict: static operations over shared dictionaries (Dictionary.h). Building a dictionary
// from two parallel lists, from one list and selector functions, or from delimited key and
// value text; printing it as delimited text; listing its keys or values; filtering it; and
// converting it to other key and value types.
//
// No operation changes its input: each builds a new dictionary or list, so a failure leaves
// the inputs as they were and returns nothing (DictToType with a result reference then leaves
// the result as it was). Dictionaries made here compare keys with the key equality
// (KeyEquality.h: text exactly, letter case counting, NaN one key) and refuse a repeated key
// with DuplicateKeyError and a null key with ArgumentNullError. Entries are visited in the
// source's enumeration order; a caller's function that changes the source dictionary while it
// is walked makes the walk throw InvalidOperationError (for the list forms, see OList.h). The text operations take the row separator before the key
// separator (r, then k); DictToString takes the key separator first (k, then r).
//
// Parsing text (CreateDict(data, r, k [, trim] [, option])): `data` is split into rows at `r`
// and each row at `k`, both with the split option (TextSplit.h, DropEmpty by default). A row
// counts when it gives at least two pieces; its key is its first non-empty piece under
// DropEmpty (the first piece under KeepEmpty) and its value is the rest of the row after the
// key separator that ends the key, further separators included: "time:12:30" gives "time" ->
// "12:30", and under DropEmpty ":a:b" gives "a" -> "b". With `trim` (the default) white space
// is cut from both ends of the key and the value. Key and value are then value-converted
// (Convert.h) in the current culture.
//
// One thread at a time; nothing is kept between calls.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Convert.h"
#include "foundation/Dictionary.h"
#include "foundation/Errors.h"
#include "foundation/Format.h"
#include "foundation/List.h"
#include "foundation/OList.h"
#include "foundation/TextSplit.h"
#include "foundation/WhiteSpace.h"

namespace Tarvex::Collections {

struct ODict {
    // ---- building ----

    // Pairs key[i] with value[i] while i is below the length of `key` (read at every step). A
    // value list shorter than the key list throws ArgumentOutOfRangeError at its first missing
    // index; extra values are ignored.
    template <class TKey, class TValue>
    static Dictionary<TKey, TValue> CreateDict(const List<TKey>& key, const List<TValue>& value) {
        Dictionary<TKey, TValue> result;
        for (std::size_t i = 0; i < key.size(); ++i) {
            if (i >= value.size()) throw ArgumentOutOfRangeError("index");
            result.Add(key[i], value[i]);
        }
        return result;
    }
    // clang-format off
    template <class TKey, class TValue, class F>
        requires std::is_invocable_v<F&, const TValue&>
    static Dictionary<TKey, TValue> CreateDict(const List<TValue>& value, F func) {
        // clang-format on
        return OList::ListToDict<TKey, TValue>(value, func);
    }
    template <class T, class TKey, class TValue, class FK, class FV>
    static Dictionary<TKey, TValue> CreateDict(const List<T>& value, FK funcK, FV funcV) {
        return OList::ListToDict<TKey, TValue, T>(value, funcK, funcV);
    }
    template <class TKey, class TValue>
    static Dictionary<TKey, TValue> CreateDict(std::string_view data, std::string_view r, std::string_view k) {
        return CreatDictByString<TKey, TValue>(data, r, k, true, SplitOption::DropEmpty);
    }
    template <class TKey, class TValue>
    static Dictionary<TKey, TValue> CreateDict(std::string_view data, std::string_view r, std::string_view k,
                                               SplitOption stringSplitOption) {
        return CreatDictByString<TKey, TValue>(data, r, k, true, stringSplitOption);
    }
    template <class TKey, class TValue>
    static Dictionary<TKey, TValue> CreateDict(std::string_view data, std::string_view r, std::string_view k, bool trim,
                                               SplitOption stringSplitOption) {
        return CreatDictByString<TKey, TValue>(data, r, k, trim, stringSplitOption);
    }

    // The parser behind the three text forms.
    template <class TKey, class TValue>
    static Dictionary<TKey, TValue> CreatDictByString(std::string_view data, std::string_view r, std::string_view k,
                                                      bool trim, SplitOption stringSplitOption) {
        const Culture& culture = Culture::Current();
        Dictionary<TKey, TValue> result;
        ForEachPiece(data, r, stringSplitOption, [&](std::string_view row) {
            if (row.empty()) return;
            std::string_view keyText, valueText;
            if (!SplitRow(row, k, stringSplitOption, keyText, valueText)) return;
            if (trim) {
                keyText = Trim(keyText);
                valueText = Trim(valueText);
            }
            TKey key = ConvertValue<TKey>(keyText, culture);
            result.Add(key, ConvertValue<TValue>(valueText, culture));
        });
        return result;
    }

    // ---- reading out ----

    template <class TKey, class TValue>
    static List<TKey> KeyToList(const Dictionary<TKey, TValue>& dict) {
        List<TKey> result;
        for (const auto& entry : dict) result.push_back(entry.first);
        return result;
    }
    template <class TKey, class TValue>
    static List<TValue> ValueToList(const Dictionary<TKey, TValue>& dict) {
        List<TValue> result;
        for (const auto& entry : dict) result.push_back(entry.second);
        return result;
    }

    // Each entry as key, `k`, value in their default text forms, `r` between entries. A null
    // value prints nothing (the entry is the key followed by `k`).
    template <class TKey, class TValue>
    static std::string DictToString(const Dictionary<TKey, TValue>& dict, std::string_view k, std::string_view r) {
        const Culture& culture = Culture::Current();
        return Join(dict, k, r, [&](std::string& out, const auto& v) { AppendText(out, v, culture); });
    }
    // The same with the key and the value each through the composite format `format`.
    template <class TKey, class TValue>
    static std::string DictToString(const Dictionary<TKey, TValue>& dict, std::string_view k, std::string_view r,
                                    std::string_view format) {
        const Culture& culture = Culture::Current();
        return Join(dict, k, r, [&](std::string& out, const auto& v) { AppendFormat(out, culture, format, v); });
    }

    // ---- conversions and filters ----

    // New values `funValue(key, value)` under the same keys.
    template <class TKey, class TValue, class TValue2, class F>
    static Dictionary<TKey, TValue2> DictToType(const Dictionary<TKey, TValue>& dict, F funValue) {
        Dictionary<TKey, TValue2> result;
        Walk(dict,
             [&](const TKey& key, const TValue& value) { result.Add(key, detail::Invoke(funValue, key, value)); });
        return result;
    }
    // New entries `funKey(key, value)` -> `funValue(key, value)`, funKey called first.
    template <class TKey, class TValue, class TKey2, class TValue2, class FK, class FV>
    static Dictionary<TKey2, TValue2> DictToType(const Dictionary<TKey, TValue>& dict, FK funKey, FV funValue) {
        Dictionary<TKey2, TValue2> result;
        Walk(dict, [&](const TKey& key, const TValue& value) {
            TKey2 newKey = detail::Invoke(funKey, key, value);
            result.Add(newKey, detail::Invoke(funValue, key, value));
        });
        return result;
    }
    // `result` becomes a new dictionary of the value-converted keys and values, set only after
    // the last entry converted.
    template <class TKey, class TValue, class TKey2, class TValue2>
    static void DictToType(const Dictionary<TKey, TValue>& dict, Dictionary<TKey2, TValue2>& result) {
        const Culture& culture = Culture::Current();
        Dictionary<TKey2, TValue2> converted;
        for (const auto& [key, value] : dict) {
            TKey2 newKey = ConvertValue<TKey2>(key, culture);
            converted.Add(newKey, ConvertValue<TValue2>(value, culture));
        }
        result = converted;
    }

    template <class TKey, class TValue, class F>
    static Dictionary<TKey, TValue> SubDictByFun(const Dictionary<TKey, TValue>& dict, F ac) {
        Dictionary<TKey, TValue> result;
        Walk(dict, [&](const TKey& key, const TValue& value) {
            if (detail::Invoke(ac, key, value)) result.Add(key, value);
        });
        return result;
    }

private:
    // Cuts one row into its key text and value text; false when the row does not count.
    static bool SplitRow(std::string_view row, std::string_view k, SplitOption option, std::string_view& keyText,
                         std::string_view& valueText) {
        if (k.empty()) return false;
        if (option == SplitOption::KeepEmpty) {
            const std::size_t at = row.find(k);
            if (at == std::string_view::npos) return false;
            keyText = row.substr(0, at);
            valueText = row.substr(at + k.size());
            return true;
        }
        // DropEmpty: the key is the first non-empty piece, and the row counts only when a
        // second non-empty piece follows it.
        std::size_t start = 0;
        while (row.compare(start, k.size(), k) == 0) start += k.size();
        const std::size_t end = row.find(k, start);
        if (start >= row.size() || end == std::string_view::npos) return false;
        std::size_t rest = end + k.size();
        while (row.compare(rest, k.size(), k) == 0) rest += k.size();
        if (rest >= row.size()) return false;
        keyText = row.substr(start, end - start);
        valueText = row.substr(end + k.size());
        return true;
    }

    template <class TKey, class TValue, class AppendValue>
    static std::string Join(const Dictionary<TKey, TValue>& dict, std::string_view k, std::string_view r,
                            AppendValue appendValue) {
        std::string out;
        const std::size_t count = dict.size();
        std::size_t i = 0;
        for (const auto& [key, value] : dict) {
            appendValue(out, key);
            out += k;
            appendValue(out, value);
            if (++i < count) out += r;
        }
        return out;
    }

    // Calls fn(key, value) for each entry; InvalidOperationError when fn changed the dictionary.
    // The entries stay alive for the walk whatever fn does to the caller's handle.
    template <class TKey, class TValue, class Fn>
    static void Walk(const Dictionary<TKey, TValue>& dict, Fn fn) {
        const Dictionary<TKey, TValue> held = dict;
        const auto version = held.Version();
        for (const auto& [key, value] : held) {
            fn(key, value);
            if (held.Version() != version) detail::ThrowCollectionChanged();
        }
    }
};

}  // namespace Tarvex::Collections
