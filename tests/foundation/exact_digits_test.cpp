/*
 * Checks the number formatter against an independent calculation of each double's full decimal
 * expansion. ExactOf turns the bits into digits and a point, Rounded cuts them once, and the
 * Expect functions lay the result out as fixed, percent, scientific or general text. The first
 * test compares that text with Format at ordinary precisions and around the end of each expansion,
 * in both cultures. The second pins a few results as literals, so an error shared by helpers and
 * formatter would still show.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "foundation/Format.h"

using namespace Tarvex;

namespace {

// The exact decimal expansion of a finite double, computed here by long multiplication and
// independent of the formatter: value = 0.DIGITS x 10^point.
struct Exact {
    bool negative = false;
    std::string digits;  // no leading or trailing zeros; empty for zero
    int point = 0;
};

// digits (most significant first) times `factor`, in place.
void MultiplyBy(std::vector<int>& digits, int factor) {
    int carry = 0;
    // Works from the least significant digit so that each carry reaches the next place. With
    // factor 5 the largest step is 9 * 5 + 4 = 49, which leaves digit 9 and carry 4.
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        const int v = *it * factor + carry;
        *it = v % 10;
        carry = v / 10;
    }
    while (carry > 0) {
        digits.insert(digits.begin(), carry % 10);
        carry /= 10;
    }
}

// x must be finite, since the exponent field 0x7ff gets no case of its own. Example: 0.125 is 2^52
// * 2^-55, so the digits of 2^52 are multiplied by 5 fifty-five times, giving 125 and 52 zeros; 55
// digits less 55 fraction digits put the point at 0, and trimming leaves 125.
Exact ExactOf(double x) {
    Exact e;
    e.negative = std::signbit(x);
    const auto bits = std::bit_cast<std::uint64_t>(x);
    const int biased = static_cast<int>((bits >> 52) & 0x7ff);
    std::uint64_t mantissa = bits & ((std::uint64_t(1) << 52) - 1);
    int exponent;  // |x| = mantissa * 2^exponent
    // Zero and subnormal numbers have no implicit leading bit and share the smallest exponent. The
    // others get bit 52 put back, and 1075 is the bias 1023 plus the 52 fraction bits.
    if (biased == 0) {
        exponent = -1074;
    } else {
        mantissa |= std::uint64_t(1) << 52;
        exponent = biased - 1075;
    }
    if (mantissa == 0) return e;
    std::vector<int> digits;
    for (const char ch : std::to_string(mantissa)) digits.push_back(ch - '0');
    int fractionDigits = 0;
    if (exponent >= 0) {
        for (int i = 0; i < exponent; ++i) MultiplyBy(digits, 2);
    } else {
        // m / 2^k = m * 5^k / 10^k
        for (int i = 0; i < -exponent; ++i) MultiplyBy(digits, 5);
        fractionDigits = -exponent;
    }
    for (const int d : digits) e.digits += static_cast<char>('0' + d);
    // Has to be taken before the trailing zeros go, because the point is counted from the full
    // length.
    e.point = static_cast<int>(e.digits.size()) - fractionDigits;
    while (!e.digits.empty() && e.digits.back() == '0') e.digits.pop_back();
    return e;
}

// Keeps the first `keep` digits, half away from zero: the exact digits need no tie rule beyond
// "the first dropped digit is 5 or more".
Exact Rounded(Exact e, int keep) {
    if (keep >= static_cast<int>(e.digits.size())) return e;
    // The cut lies at least one place left of the first digit, so the value is under a tenth of
    // the last unit kept and rounds to zero.
    if (keep < 0) return Exact{e.negative, "", 0};
    const bool up = e.digits[keep] >= '5';
    e.digits.resize(keep);
    if (up) {
        while (!e.digits.empty() && e.digits.back() == '9') e.digits.pop_back();
        // Every kept digit was a nine, or none was kept: 9.5 cut to one digit becomes "1" with the
        // point moved from 1 to 2, which reads as 10.
        if (e.digits.empty()) {
            e.digits = "1";
            ++e.point;
        } else {
            ++e.digits.back();
        }
    }
    while (!e.digits.empty() && e.digits.back() == '0') e.digits.pop_back();
    return e;
}

// The expansion is zero on both sides of the stored digits, so callers may index before the first
// or past the last.
char DigitAt(const Exact& e, int i) { return i >= 0 && i < static_cast<int>(e.digits.size()) ? e.digits[i] : '0'; }

std::string IntegerPart(const Exact& e, bool grouping) {
    if (e.digits.empty() || e.point <= 0) return "0";
    std::string s;
    for (int i = 0; i < e.point; ++i) {
        s += DigitAt(e, i);
        const int left = e.point - 1 - i;
        if (grouping && left > 0 && left % 3 == 0) s += ',';
    }
    return s;
}

std::string Decimals(const Exact& e, int decimals) {
    std::string s;
    if (decimals > 0) s += '.';
    for (int i = 0; i < decimals; ++i) s += DigitAt(e, e.point + i);
    return s;
}

std::string Exponent(int exponent, int minDigits, bool alwaysSign) {
    std::string digits = std::to_string(exponent < 0 ? -exponent : exponent);
    while (static_cast<int>(digits.size()) < minDigits) digits.insert(digits.begin(), '0');
    return std::string(exponent < 0 ? "-" : alwaysSign ? "+" : "") + digits;
}

// What the invariant culture's standard formats must write for the exact value `e`.
std::string ExpectFixed(const Exact& e, int decimals, bool grouping = false) {
    // Rounded counts from the first significant digit, hence the added point: 0.00123 has point
    // -2, so four decimals keep two digits and give 0.0012.
    const Exact r = Rounded(e, e.point + decimals);
    return (e.negative ? "-" : "") + IntegerPart(r, grouping) + Decimals(r, decimals);
}
std::string ExpectPercent(Exact e, int decimals) {
    // Moving the point two places multiplies by 100 and leaves the digits alone; zero keeps its
    // point of 0.
    if (!e.digits.empty()) e.point += 2;
    const Exact r = Rounded(e, e.point + decimals);
    return (e.negative ? "-" : "") + IntegerPart(r, true) + Decimals(r, decimals) + " %";
}
std::string ExpectScientific(const Exact& e, int decimals) {
    const Exact r = Rounded(e, decimals + 1);
    std::string s = e.negative ? "-" : "";
    s += DigitAt(r, 0);
    if (decimals > 0) s += '.';
    for (int i = 1; i <= decimals; ++i) s += DigitAt(r, i);
    return s + "E" + Exponent(r.digits.empty() ? 0 : r.point - 1, 3, true);
}
std::string ExpectGeneral(const Exact& e, int precision) {
    const Exact r = Rounded(e, precision);
    std::string s = e.negative ? "-" : "";
    if (r.digits.empty()) return s + "0";
    // The decimal exponent is point - 1, as the digits stand behind "0.". So 0.0001, with point
    // -3, stays in fixed form, while 0.00001, with point -4, becomes 1E-05.
    if (r.point > precision || r.point < -3) {
        s += r.digits[0];
        if (r.digits.size() > 1) s += "." + r.digits.substr(1);
        return s + "E" + Exponent(r.point - 1, 2, true);
    }
    return s + IntegerPart(r, false) + Decimals(r, std::max(0, static_cast<int>(r.digits.size()) - r.point));
}

struct Value {
    const char* name;
    // Widening a float to double is exact, so ExactOf sees the very value that the float overload
    // formats.
    double value;
    bool single;  // formatted as the float it holds
};

std::string Formatted(const Culture& culture, const Value& v, char letter, int precision) {
    const std::string format = "{0:" + std::string(1, letter) + std::to_string(precision) + "}";
    return v.single ? Format(culture, format, static_cast<float>(v.value)) : Format(culture, format, v.value);
}

// The invariant text in the comma-decimal culture: the decimal and group separators swap.
std::string InCommaDecimal(std::string text) {
    // Both marks are swapped in one pass; replacing one kind and then the other would turn the
    // first ones back.
    for (char& ch : text) ch = ch == '.' ? ',' : ch == ',' ? '.' : ch;
    return text;
}

}  // namespace

TEST(ExactDigits, StandardFormatsPrintTheExactValueRoundedAtEveryPrecision) {
    const Value values[] = {
        {"float pi", 3.14159265f, true},
        {"0.51f", 0.51f, true},
        {"1.1f", 1.1f, true},
        {"701.49200439453125f", 701.49200439453125f, true},
        {"701.49200439453125", 701.49200439453125, false},
        {"123456.789", 123456.789, false},
        {"0.1", 0.1, false},
        {"-0.1f", -0.1f, true},
        {"2/3", 2.0 / 3, false},
        {"-2.5", -2.5, false},
        {"0.125f", 0.125f, true},
        {"1e23", 1e23, false},
        {"1e-7f", 1e-7f, true},
        {"largest float", std::numeric_limits<float>::max(), true},
        {"largest double", std::numeric_limits<double>::max(), false},
        {"smallest normal double", std::numeric_limits<double>::min(), false},
        {"smallest double", std::numeric_limits<double>::denorm_min(), false},
        {"2^-30", std::ldexp(1.0, -30), false},
        {"9.5", 9.5, false},
        {"0.9999999999999999", 0.9999999999999999, false},
        {"-1234567.0078125", -1234567.0078125, false},
    };
    for (const Value& v : values) {
        const Exact e = ExactOf(v.value);
        const int decimals = std::max(0, static_cast<int>(e.digits.size()) - e.point);  // of the whole expansion
        const int significant = static_cast<int>(e.digits.size());
        // Fixed precisions: the usual ones, then each cut from three before the end of the
        // expansion to one past it.
        std::vector<int> fixed = {0, 2, 13, 17, 18, 20, 21, 35, 60};
        std::vector<int> sci = {0, 6, 15, 16, 20, 30};
        for (int d = -3; d <= 1; ++d) {
            fixed.push_back(decimals + d);
            sci.push_back(significant - 1 + d);
        }
        const auto check = [&](char letter, int p, const std::string& expected) {
            EXPECT_EQ(Formatted(Culture::Invariant(), v, letter, p), expected) << v.name << " " << letter << p;
            EXPECT_EQ(Formatted(Culture::CommaDecimal(), v, letter, p), InCommaDecimal(expected))
                << v.name << " " << letter << p << " in the comma-decimal culture";
        };
        for (const int p : fixed) {
            // Short expansions yield negative precisions here, and the smallest double has 1074
            // decimals, beyond the 1000 tested; its last digits are still reached through E and G.
            if (p < 0 || p > 1000) continue;
            check('F', p, ExpectFixed(e, p));
            check('N', p, ExpectFixed(e, p, true));
            check('P', p, ExpectPercent(e, p));
        }
        for (const int p : sci) {
            if (p < 0 || p > 1000) continue;
            check('E', p, ExpectScientific(e, p));
            if (p >= 1) check('G', p, ExpectGeneral(e, p));
            // G counts all significant digits and E only those after the first, so G with p + 1
            // cuts at the same digit as E with p.
            if (p + 1 <= 1000) check('G', p + 1, ExpectGeneral(e, p + 1));
        }
    }
}

TEST(ExactDigits, CutsOnTheLastDigitsOfTheExpansionRoundTheExactValue) {
    EXPECT_EQ(Format(Culture::Invariant(), "{0:E20}", 3.14159265f), "3.14159274101257324219E+000");
    EXPECT_EQ(Format(Culture::Invariant(), "{0:E20}", 0.51f), "5.09999990463256835938E-001");
    // The one dropped digit is a 5 with nothing behind it, an exact half, so ...9453125 goes up to
    // ...945313.
    EXPECT_EQ(Format(Culture::Invariant(), "{0:F13}", 701.49200439453125), "701.4920043945313");
    EXPECT_EQ(Format(Culture::Invariant(), "{0:F13}", 701.49200439453125f), "701.4920043945313");
    EXPECT_EQ(Format(Culture::Invariant(), "{0:F35}", 123456.789), "123456.78900000000430736690759658813476563");
    EXPECT_EQ(Format(Culture::Invariant(), "{0:P20}", 1.1f), "110.00000238418579101563 %");
    EXPECT_EQ(Format(Culture::CommaDecimal(), "{0:F21}", 3.14159265f), "3,141592741012573242188");
}
