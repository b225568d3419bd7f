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

#include "foundation/List.h"

namespace Tarvex::Collections {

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

    // The text itself (null included).
    const std::optional<std::string>& ToString() const { return o_data; }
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

protected:
    std::optional<std::string> o_data;
};

}  // namespace Tarvex::Collections
