#pragma once
// The composite formatter: Format("{0} of {1,5:F2}", a, b). The format text is copied, and
// each placeholder is replaced by its argument's text:
//
//   {index[,alignment][:spec]}
//     index      the argument, from 0; an index without argument is a FormatError
//     alignment  a width in UTF-16 code units: positive pads with spaces on the left,
//                negative on the right; text longer than the width is never cut
//     spec       numbers: NumberText.h (F2, N0, D3, X, E2, G, P, R, 0.00, #,##0 ...);
//                dates: DateTime.h (d, G, yyyyMMddHHmmss ...); enumerations: G or F (the
//                name), D (the number), X (hexadecimal); text and booleans ignore it; other
//                types: their `ToString(spec, culture)` member, else their default text form
//   {{ and }}    a single brace, also inside a spec
//
// A null argument gives empty text (padded like any other). A lone '}' or '{', a placeholder
// without a closing brace, or a malformed index or alignment is a FormatError, as is a spec
// that the argument's type rejects. Numbers and dates follow the culture passed, or the
// calling thread's current one. Pure functions; any thread.

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

#include "foundation/Convert.h"

namespace Tarvex {

// Appends `value` formatted by `spec` (what "{0:spec}" writes).
template <class T>
void AppendFormatted(std::string& out, const T& value, std::string_view spec, const Culture& culture) {
    if constexpr (CanBeNull<T>) {
        if (IsNullValue(value)) return;
    }
    if constexpr (detail::IsNumber<T>) {
        AppendNumberText(out, value, spec, culture);
    } else if constexpr (std::is_same_v<T, DateTime>) {
        value.AppendTo(out, spec, culture);
    } else if constexpr (std::is_enum_v<T>) {
        using U = std::underlying_type_t<T>;
        if (spec.empty() || spec == "G" || spec == "g" || spec == "F" || spec == "f")
            AppendText(out, value, culture);
        else if (spec == "D" || spec == "d")
            AppendNumberText(out, static_cast<U>(value), "D", culture);
        else if (spec == "X" || spec == "x")
            AppendNumberText(out, static_cast<U>(value),
                             sizeof(U) == 8   ? "X16"
                             : sizeof(U) == 4 ? "X8"
                             : sizeof(U) == 2 ? "X4"
                                              : "X2",
                             culture);
        else
            throw FormatError("Format string can be only \"G\", \"g\", \"X\", \"x\", \"F\", \"f\", \"D\" or \"d\".");
    } else if constexpr (detail::IsOptional<T>::value) {
        AppendFormatted(out, *value, spec, culture);
        // clang-format off
    } else if constexpr (requires { { value.ToString(spec, culture) } -> std::convertible_to<std::string_view>; }) {
        // clang-format on
        out += value.ToString(spec, culture);
    } else {
        AppendText(out, value, culture);
    }
}

namespace detail {

struct FormatArg {
    const void* value;
    void (*append)(std::string& out, const void* value, std::string_view spec, const Culture& culture);
};

template <class T>
FormatArg MakeFormatArg(const T& value) {
    return {&value, [](std::string& out, const void* v, std::string_view spec, const Culture& culture) {
                AppendFormatted(out, *static_cast<const T*>(v), spec, culture);
            }};
}

void AppendComposite(std::string& out, const Culture& culture, std::string_view format, const FormatArg* args,
                     std::size_t count);

}  // namespace detail

template <class... A>
void AppendFormat(std::string& out, const Culture& culture, std::string_view format, const A&... args) {
    if constexpr (sizeof...(A) == 0) {
        detail::AppendComposite(out, culture, format, nullptr, 0);
    } else {
        const detail::FormatArg list[] = {detail::MakeFormatArg(args)...};
        detail::AppendComposite(out, culture, format, list, sizeof...(A));
    }
}

template <class... A>
std::string Format(const Culture& culture, std::string_view format, const A&... args) {
    std::string out;
    AppendFormat(out, culture, format, args...);
    return out;
}

// Formats in the calling thread's current culture.
template <class... A>
std::string Format(std::string_view format, const A&... args) {
    return Format(Culture::Current(), format, args...);
}

}  // namespace Tarvex
