#pragma once
// Numbers as text under a culture: the number formats of the composite formatter and the
// readers behind the value conversion. Every function takes the culture explicitly; the
// callers pass the current one.
//
// Formats (case gives the case of 'E' and of hexadecimal digits; p is an optional precision):
//   ""/G  the default form. Integers: all digits. Floating point: the shortest text that reads
//         back to the same value, with an exponent ("1E+15", "1E-05") once the decimal
//         exponent reaches 15 digits (7 for float) or falls below -4.
//   Gp    p significant digits, exponent when the exponent is p or more or below -4
//   R     the shortest round-trip text (floating point); all digits (integers)
//   Fp    fixed point, p decimals (default the culture's NumberDecimalDigits)
//   Np    as F with group separators
//   Pp    times 100, then as N with the percent symbol ("12.50 %")
//   Ep    one digit, p decimals (default 6), exponent of at least 3 digits ("1.234560E+003")
//   Dp    integers only: at least p digits
//   Xp    integers only: hexadecimal of the value's bits, at least p digits
//   custom: 0 (digit or zero), # (digit if any), . (decimal point), , (group separator between
//         digit placeholders, or divide by 1000 when it stands right before the point or at
//         the end), % (times 100, percent symbol), ‰ (times 1000), E0 E+0 E-0 (exponent),
//         ; (sections: positive;negative;zero), 'text' "text" \c (literals); other characters
//         stand for themselves. The section is chosen by the value as it rounds in the section
//         that would print it: with three, zero (-0 included) and a value that rounds to zero
//         take the third; with two, a negative value that rounds to zero in the second takes
//         the first, as zero; an empty second section leaves negative values to the first,
//         which shows their sign.
// Rounding to the requested digits goes half away from zero on the exact value, float and
// double alike and at every precision (custom formats round floating point to 15 significant
// digits first, 7 for float). A negative number keeps its sign even when it rounds to zero
// in a standard format ("-0.00"). NaN and the infinities print as the culture's symbols
// whatever the format. A format letter that is none of these, D or X on floating point, or a
// precision above 1000 is a FormatError.
//
// Pure functions; any thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "foundation/Culture.h"

namespace Tarvex {

// An integer as its sign, magnitude and width in bits (for X of negative numbers).
void AppendIntegerText(std::string& out, bool negative, std::uint64_t magnitude, int bits, std::string_view format,
                       const Culture& culture);
// A floating-point number; `single` for float (its shortest form and precision).
void AppendFloatingText(std::string& out, double value, bool single, std::string_view format, const Culture& culture);

// clang-format off
template <class T>
    requires std::is_arithmetic_v<T> && (!std::is_same_v<T, bool>)
void AppendNumberText(std::string& out, T value, std::string_view format, const Culture& culture) {
    // clang-format on
    if constexpr (std::is_floating_point_v<T>) {
        AppendFloatingText(out, static_cast<double>(value), std::is_same_v<T, float>, format, culture);
    } else if constexpr (std::is_signed_v<T>) {
        const bool negative = value < 0;
        const auto magnitude =
            negative ? std::uint64_t(0) - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
        AppendIntegerText(out, negative, magnitude, static_cast<int>(sizeof(T) * 8), format, culture);
    } else {
        AppendIntegerText(out, false, static_cast<std::uint64_t>(value), static_cast<int>(sizeof(T) * 8), format,
                          culture);
    }
}

enum class NumberRead { Ok, Malformed, TooLarge };

// Reads an integer: white space around, an optional leading sign, decimal digits.
// TooLarge when the magnitude exceeds 64 bits.
NumberRead ReadIntegerText(std::string_view text, const Culture& culture, bool& negative, std::uint64_t& magnitude);
// Reads a floating-point number: white space around, an optional leading sign, digits with
// group separators before the decimal separator, decimals, an exponent; or the culture's
// NaN and infinity symbols (any letter case). Out-of-range values read as the infinities or
// zero. `single` rounds directly to float.
NumberRead ReadFloatingText(std::string_view text, const Culture& culture, bool single, double& value);

}  // namespace Tarvex
