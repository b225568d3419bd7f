#pragma once
// What the number formatters share: a number as its decimal digits, the generation of those
// digits from integers and floating point (exact, rounded to decimals or significant digits,
// or the shortest that reads back), their rounding, and the bits of text that the standard
// and the custom formats both write. The standard formats and the public entry points are in
// NumberStandardFormat.cpp, the custom patterns in NumberCustomFormat.cpp, the digits in
// NumberDigits.cpp.
//
// Pure functions; any thread (the digit printer keeps a per-thread buffer).

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/Culture.h"

namespace Tarvex::detail {

// The largest precision a standard format accepts ("F1000"); more is a FormatError.
inline constexpr int kMaxPrecision = 1000;

// A number as decimal digits: value = 0.DIGITS x 10^scale, no leading or trailing zeros in
// DIGITS (none at all for zero).
struct Num {
    bool negative = false;
    std::string digits;
    int scale = 0;
    bool IsZero() const { return digits.empty(); }
};

// Keeps the first `keep` digits, rounding half away from zero at the first one dropped.
void RoundDigits(Num& n, int keep);

// All the digits of an integer given as its sign and magnitude.
Num IntegerNum(bool negative, std::uint64_t magnitude);

// Whether |x| lies exactly halfway between two neighbouring multiples of 10^-p.
bool IsDecimalTie(double x, int p);

// x rounded to p decimals, half away from zero.
Num FixedNum(double x, int p);

// x rounded to `digits` significant digits, half away from zero; `single` takes x as float.
Num SignificantNum(double x, int digits, bool single);

// The shortest digits that read back to x (as float when `single`).
Num ShortestNum(double x, bool single);

// The digit at `index` from the first significant one, '0' outside the digits.
inline char DigitAt(const Num& n, int index) {
    return index >= 0 && index < static_cast<int>(n.digits.size()) ? n.digits[index] : '0';
}

// An exponent: the letter, the culture's sign (the positive one only when `alwaysSign`), then
// at least `minDigits` digits.
void AppendExponent(std::string& out, int exponent, char letter, bool alwaysSign, int minDigits, const Culture& c);

// `value` through a custom pattern ("#,##0.00;(#,##0.00);zero"); throws FormatError for a
// pattern that does not read.
void AppendCustom(std::string& out, const Num& value, std::string_view format, const Culture& c);

}  // namespace Tarvex::detail
