#pragma once
// A wrapper around one text value, with static text helpers: cutting text between a start and
// an end marker, finding every such span, replacing what stands between markers, testing for
// Chinese ideographs, "\u" escapes both ways, and conversions of text to numbers, lists,
// dictionaries, vectors and colours. OString_Data answers typed lookups with defaults over a
// dictionary of OString values.
//
// Text is UTF-8; positions and lengths (SubInfo::Index) count UTF-16 code units. Markers are
// found at their first occurrence by exact comparison. Text that may be null is a
// std::optional: only the scalar and list conversions accept null; every other helper takes
// text that exists.
//
// Where this departs from the helpers' first form:
//   - Substring with a start marker that does not occur takes the text from its beginning
//     (the whole text), instead of dropping as many leading characters as the marker has.
//   - ToChinese decodes every "\u" + four hex digits escape anywhere in the text and leaves the
//     rest as it is, instead of cutting the text into chunks of six characters.
//   - SubstringAll with both markers empty is an ArgumentError instead of a loop for ever.
//
// Errors: FormatError for text that a conversion cannot read and for a "\u" followed by four
// word characters that are not all hexadecimal digits; OverflowError for integers out of
// range; ArgumentOutOfRangeError when ToVector2, ToVector3 or ToColor get too few pieces;
// DuplicateKeyError for a key twice in ToDict; ArgumentError for Replace or SubstringAll with
// both markers empty.
//
// Threads: OString and SubInfo are plain values. OString_Data::Get writes _temp, so one
// OString_Data is read from one thread at a time.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "engine/core/Color.h"
#include "engine/core/Vector.h"
#include "foundation/Dictionary.h"
#include "foundation/List.h"

namespace Tarvex::Collections {

class OString_Data;

class OString {
public:
    // One span found by SubstringAll.
    class SubInfo {
    public:
        std::int32_t Index = 0;  // where the span starts in the searched text, in UTF-16 units
        std::string S;           // the span, start and end markers included
        bool operator==(const SubInfo&) const = default;
    };

    explicit OString(std::optional<std::string> d) : o_data(std::move(d)) {}
    OString(const char* d) : o_data(d ? std::optional<std::string>(d) : std::nullopt) {}
    OString(std::string d) : o_data(std::move(d)) {}

    // The text (empty for null).
    std::string ToString() const { return o_data.value_or(std::string()); }
    bool operator==(const OString&) const = default;

    // The text after the first `start` (the whole text when `start` is empty or absent).
    static std::string Substring(std::string_view info, std::string_view start);
    // The text between the first `start` and the next `end`; empty when `end` is empty or absent.
    static std::string Substring(std::string_view info, std::string_view start, std::string_view end);
    // One SubInfo per span from a `start` to the next `end`, spans never overlapping.
    static List<SubInfo> SubstringAll(std::string_view info, std::string_view start, std::string_view end);
    // `info` with every start + Substring(info, start, end) + end replaced by start + newInfo + end.
    static std::string Replace(std::string_view info, std::string_view start, std::string_view end,
                               std::string_view newInfo);

    // True when `s` holds a character from U+4E00 to U+9FA5.
    static bool HasCN(std::string_view s);
    // Every UTF-16 unit of the text as "\u" and four lowercase hex digits (a character above
    // U+FFFF gives two escapes, one per surrogate).
    static std::string ToUnicode(std::string_view chinese);
    // Every "\u" escape turned back into its character (surrogate pairs join); the rest kept.
    static std::string ToChinese(std::string_view cod);

    // The text converted in the current culture; null gives false or 0. ToBoolean takes
    // "True" or "False" in any letter case, the integers an optional sign and decimal digits,
    // ToSingle also separators and an exponent; white space around is allowed.
    static bool ToBoolean(std::optional<std::string_view> s);
    static std::int16_t ToInt16(std::optional<std::string_view> s);
    static std::int32_t ToInt32(std::optional<std::string_view> s);
    static std::int64_t ToInt64(std::optional<std::string_view> s);
    static float ToSingle(std::optional<std::string_view> s);

    // New lists of the pieces of `s` cut at every `p`, empty pieces kept (an empty piece then
    // fails the number conversions); a null or empty `s` gives an empty list.
    static List<OString> ToList(std::optional<std::string_view> s, std::string_view p);
    static List<std::string> ToListString(std::optional<std::string_view> s, std::string_view p);
    static List<float> ToListSingle(std::optional<std::string_view> s, std::string_view p);
    static List<std::int32_t> ToListInt32(std::optional<std::string_view> s, std::string_view p);

    // `data` cut at every `p`: each piece holding `pro` gives the key before its first `pro`
    // and the value after it; pieces without `pro` are skipped; a key twice fails.
    static Dictionary<std::string, OString> ToDict(std::string_view data, std::string_view p, std::string_view pro);
    static OString_Data ToKeyData(std::string_view data, std::string_view p, std::string_view pro);

    // The first two (three) numbers of ToListSingle(s, p); further ones are ignored.
    static Engine::Vector2 ToVector2(std::optional<std::string_view> s, std::string_view p);
    static Engine::Vector3 ToVector3(std::optional<std::string_view> s, std::string_view p);
    // r, g, b (and a, else 1) of ToListInt32(s, p) divided by 255, not clamped.
    static Engine::Color ToColor(std::optional<std::string_view> s, std::string_view p);

    // The same on this text.
    bool ToBoolean() const { return ToBoolean(o_data); }
    std::int16_t ToInt16() const { return ToInt16(o_data); }
    std::int32_t ToInt32() const { return ToInt32(o_data); }
    std::int64_t ToInt64() const { return ToInt64(o_data); }
    float ToSingle() const { return ToSingle(o_data); }
    List<OString> ToList(std::string_view p) const { return ToList(o_data, p); }
    List<std::string> ToListString(std::string_view p) const { return ToListString(o_data, p); }
    List<float> ToListSingle(std::string_view p) const { return ToListSingle(o_data, p); }
    List<std::int32_t> ToListInt32(std::string_view p) const { return ToListInt32(o_data, p); }
    Dictionary<std::string, OString> ToDict(std::string_view p, std::string_view pro) const {
        return ToDict(Text("data"), p, pro);
    }
    OString_Data ToKeyData(std::string_view p, std::string_view pro) const;
    Engine::Vector2 ToVector2(std::string_view p) const { return ToVector2(o_data, p); }
    Engine::Vector3 ToVector3(std::string_view p) const { return ToVector3(o_data, p); }
    Engine::Color ToColor(std::string_view p) const { return ToColor(o_data, p); }

protected:
    std::optional<std::string> o_data;

private:
    // The text, which must not be null (ArgumentNullError naming `paramName`).
    std::string_view Text(const char* paramName) const;
};

namespace detail {
// The types whose lookups cut the text at a separator.
template <class T>
inline constexpr bool IsListOrVector =
    std::is_same_v<T, List<std::int32_t>> || std::is_same_v<T, List<float>> || std::is_same_v<T, List<std::string>> ||
    std::is_same_v<T, Engine::Vector2> || std::is_same_v<T, Engine::Vector3> || std::is_same_v<T, Engine::Color>;
}  // namespace detail

// Typed lookups with defaults over a dictionary of OString values.
class OString_Data {
public:
    Dictionary<std::string, OString> o_data;

    // Adopts the dictionary (not a copy).
    explicit OString_Data(Dictionary<std::string, OString> data) : o_data(std::move(data)) {}

    std::int32_t DataNum() const { return o_data.Count(); }

    // `def` itself for a missing key; else the text converted to def's type: std::int32_t,
    // std::int64_t, std::int16_t, bool, float or text; a list of 32-bit integers, floats or
    // texts cut at "|"; a 2D or 3D vector or a colour cut at ",". Conversion errors pass on.
    template <class T>
    T Get(const std::string& k, T def) {
        if constexpr (detail::IsListOrVector<T>)
            return Get(k, std::move(def), DefaultSeparator<T>());
        else
            return Lookup(k) ? Converted<T>() : def;
    }
    std::string Get(const std::string& k, const char* def) { return Get(k, std::string(def)); }
    // The list, vector and colour lookups with the separator `sp`.
    // clang-format off
    template <class T>
        requires(detail::IsListOrVector<T>)
    T Get(const std::string& k, T def, std::string_view sp) {
        // clang-format on
        if (!Lookup(k)) return def;
        if constexpr (std::is_same_v<T, List<std::int32_t>>)
            return _temp->ToListInt32(sp);
        else if constexpr (std::is_same_v<T, List<float>>)
            return _temp->ToListSingle(sp);
        else if constexpr (std::is_same_v<T, List<std::string>>)
            return _temp->ToListString(sp);
        else if constexpr (std::is_same_v<T, Engine::Vector2>)
            return _temp->ToVector2(sp);
        else if constexpr (std::is_same_v<T, Engine::Vector3>)
            return _temp->ToVector3(sp);
        else
            return _temp->ToColor(sp);
    }

private:
    template <class T>
    static constexpr std::string_view DefaultSeparator() {
        if constexpr (std::is_same_v<T, Engine::Vector2> || std::is_same_v<T, Engine::Vector3> ||
                      std::is_same_v<T, Engine::Color>)
            return ",";
        else
            return "|";
    }

    // Clears _temp, then looks the key up into it; false when the key is missing.
    bool Lookup(const std::string& k) {
        _temp.reset();
        if (const OString* found = o_data.Find(k)) _temp = *found;
        return _temp.has_value();
    }

    template <class T>
    T Converted() const {
        if constexpr (std::is_same_v<T, std::int32_t>)
            return _temp->ToInt32();
        else if constexpr (std::is_same_v<T, std::int64_t>)
            return _temp->ToInt64();
        else if constexpr (std::is_same_v<T, std::int16_t>)
            return _temp->ToInt16();
        else if constexpr (std::is_same_v<T, bool>)
            return _temp->ToBoolean();
        else if constexpr (std::is_same_v<T, float>)
            return _temp->ToSingle();
        else if constexpr (std::is_same_v<T, std::string>)
            return _temp->ToString();
        else
            static_assert(sizeof(T) == 0, "no lookup of this type");
    }

    std::optional<OString> _temp;  // what the last lookup found
};

inline OString_Data OString::ToKeyData(std::string_view p, std::string_view pro) const {
    return OString_Data(ToDict(p, pro));
}

}  // namespace Tarvex::Collections
