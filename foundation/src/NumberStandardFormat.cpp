// The standard number formats (G, R, F, N, P, E, D, X with an optional precision) and the two
// entry points, which read the format and hand a custom pattern to NumberCustomFormat.cpp:
// the layout of integer digits with their groups, of decimals and of exponents under the
// culture, and the fast path of fixed point straight from std::to_chars.
//
// Pure functions; any thread.

#include <algorithm>
#include <charconv>
#include <cmath>

#include "NumberDigits.h"
#include "foundation/Errors.h"
#include "foundation/NumberText.h"

namespace Tarvex {

namespace detail {

// Zeros pad the digits up to minDigits and longer exponents are not cut: -5 with the letter E and
// three digits gives E-005 where the negative sign is "-".
void AppendExponent(std::string& out, int exponent, char letter, bool alwaysSign, int minDigits, const Culture& c) {
    out += letter;
    if (exponent < 0)
        out += c.NegativeSign;
    else if (alwaysSign)
        out += c.PositiveSign;
    char buf[16];
    auto end = std::to_chars(buf, buf + sizeof buf, exponent < 0 ? -exponent : exponent).ptr;
    for (auto len = end - buf; len < minDigits; ++len) out += '0';
    out.append(buf, end);
}

}  // namespace detail

namespace {

using detail::AppendCustom;
using detail::AppendExponent;
using detail::DigitAt;
using detail::FixedNum;
using detail::IntegerNum;
using detail::IsDecimalTie;
using detail::kMaxPrecision;
using detail::Num;
using detail::RoundDigits;
using detail::ShortestNum;
using detail::SignificantNum;

// Writes n.scale digits; DigitAt supplies zeros past the stored ones, so "12" with scale 4 comes
// out as 1200. A value below one has scale 0 or less and shows a single 0.
void AppendIntegerPart(std::string& out, const Num& n, bool grouping, const Culture& c) {
    if (n.scale <= 0) {
        out += '0';
        return;
    }
    for (int i = 0; i < n.scale; ++i) {
        out += DigitAt(n, i);
        // Digits still to come after this one: for 1234567 in groups of three it is 6 after the 1
        // and 3 after the 4, which places both separators.
        const int left = n.scale - 1 - i;
        if (grouping && c.GroupSize > 0 && left > 0 && left % c.GroupSize == 0) out += c.GroupSeparator;
    }
}

void AppendFraction(std::string& out, const Num& n, int decimals, const Culture& c) {
    if (decimals <= 0) return;
    out += c.DecimalSeparator;
    // The index is negative while a small value still has zeros after the point: 0.05 is "5" with
    // scale -1, so the first decimal asks for index -1 and gets '0'.
    for (int i = 0; i < decimals; ++i) out += DigitAt(n, n.scale + i);
}

// The general form: `precision` significant digits at most, scientific when the exponent
// leaves the range that fixed notation serves.
void AppendGeneral(std::string& out, Num n, int precision, char letter, const Culture& c) {
    RoundDigits(n, precision);
    if (n.negative) out += c.NegativeSign;
    if (n.IsZero()) {
        out += '0';
        return;
    }
    // Scale is one more than the scientific exponent. 0.0001 (scale -3) stays fixed, 0.00001 turns
    // into 1E-05, and 1234 at precision 3 turns into 1.23E+03.
    if (n.scale > precision || n.scale < -3) {
        out += n.digits[0];
        if (n.digits.size() > 1) {
            out += c.DecimalSeparator;
            out.append(n.digits, 1);
        }
        AppendExponent(out, n.scale - 1, letter, true, 2, c);
        return;
    }
    AppendIntegerPart(out, n, false, c);
    // Negative for a whole number that ends in zeros (1200 is two digits, scale 4), in which case
    // AppendFraction writes nothing, the separator included.
    const int fraction = static_cast<int>(n.digits.size()) - n.scale;
    AppendFraction(out, n, fraction, c);
}

void AppendScientific(std::string& out, Num n, int decimals, char letter, const Culture& c) {
    RoundDigits(n, decimals + 1);
    if (n.negative) out += c.NegativeSign;
    out += DigitAt(n, 0);
    if (decimals > 0) {
        out += c.DecimalSeparator;
        for (int i = 1; i <= decimals; ++i) out += DigitAt(n, i);
    }
    AppendExponent(out, n.IsZero() ? 0 : n.scale - 1, letter, true, 3, c);
}

void AppendFixed(std::string& out, Num n, int decimals, bool grouping, const Culture& c) {
    // scale + decimals is the number of digits left of the cut: 2.345 is "2345" with scale 1, so
    // two decimals keep three digits and give 2.35. The sign is not touched, so -0.001 comes out
    // as -0.00.
    RoundDigits(n, n.scale + decimals);
    if (n.negative) out += c.NegativeSign;
    AppendIntegerPart(out, n, grouping, c);
    AppendFraction(out, n, decimals, c);
}

void AppendPercentSymbol(std::string& out, const Culture& c) {
    if (c.PercentSpaced) out += ' ';
    out += c.PercentSymbol;
}

// A standard format: a letter and an optional precision. False for a custom format.
bool ParseStandard(std::string_view f, char& letter, int& precision) {
    if (f.empty()) {
        letter = 'G', precision = -1;
        return true;
    }
    // One ASCII letter followed by nothing but digits is standard; "G2x" or "0.00" goes back to
    // the caller as a custom pattern. A precision of -1 stands for none given.
    const char ch = f[0];
    if (!((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'))) return false;
    precision = -1;
    if (f.size() > 1) {
        long long p = 0;
        for (std::size_t i = 1; i < f.size(); ++i) {
            if (f[i] < '0' || f[i] > '9') return false;
            // p stops growing once past the limit, so a long run of digits cannot overflow it, yet
            // the scan still reaches the end: "F99999x" is a custom pattern and not an error.
            if (p <= kMaxPrecision) p = p * 10 + (f[i] - '0');
        }
        if (p > kMaxPrecision) throw FormatError("Precision specifier is out of range.");
        precision = static_cast<int>(p);
    }
    letter = ch;
    return true;
}

// True means the text is already written. The digit code expects a finite value, so this has to
// run before it.
bool AppendNonFinite(std::string& out, double value, const Culture& c) {
    if (std::isnan(value))
        out += c.NaNSymbol;
    else if (std::isinf(value))
        out += value > 0 ? c.PositiveInfinitySymbol : c.NegativeInfinitySymbol;
    else
        return false;
    return true;
}

}  // namespace

void AppendIntegerText(std::string& out, bool negative, std::uint64_t magnitude, int bits, std::string_view format,
                       const Culture& c) {
    char letter;
    int precision;
    if (!ParseStandard(format, letter, precision)) {
        AppendCustom(out, IntegerNum(negative, magnitude), format, c);
        return;
    }
    switch (letter) {
        case 'D':
        case 'd':
        case 'R':
        case 'r': {
            if (letter == 'R' || letter == 'r') precision = -1;
            if (negative) out += c.NegativeSign;
            char buf[24];
            auto end = std::to_chars(buf, buf + sizeof buf, magnitude).ptr;
            // The precision counts digits and not the sign: -42 with D5 gives -00042.
            for (auto len = end - buf; len < precision; ++len) out += '0';
            out.append(buf, end);
            return;
        }
        case 'X':
        case 'x': {
            // Two's complement of the magnitude, then cut to `bits`: -1 with 8 bits gives FF. At
            // 64 bits the mask is skipped, as shifting by the full width is undefined.
            std::uint64_t raw = negative ? ~magnitude + 1 : magnitude;
            if (bits < 64) raw &= (std::uint64_t(1) << bits) - 1;
            char buf[24];
            auto end = std::to_chars(buf, buf + sizeof buf, raw, 16).ptr;
            if (letter == 'X') {
                for (char* p = buf; p < end; ++p) {
                    if (*p >= 'a') *p = static_cast<char>(*p - 'a' + 'A');
                }
            }
            for (auto len = end - buf; len < precision; ++len) out += '0';
            out.append(buf, end);
            return;
        }
        case 'G':
        case 'g': {
            Num n = IntegerNum(negative, magnitude);
            const int all = std::max(1, static_cast<int>(n.digits.size()));
            // IntegerNum drops trailing zeros, so scale has to count too: 1200 holds two digits
            // and needs a precision of 4 to stay out of scientific form. A precision of 0 counts
            // as none.
            AppendGeneral(out, n, precision > 0 ? precision : std::max(all, n.scale), letter == 'G' ? 'E' : 'e', c);
            return;
        }
        case 'F':
        case 'f':
            AppendFixed(out, IntegerNum(negative, magnitude), precision < 0 ? c.NumberDecimalDigits : precision, false,
                        c);
            return;
        case 'N':
        case 'n':
            AppendFixed(out, IntegerNum(negative, magnitude), precision < 0 ? c.NumberDecimalDigits : precision, true,
                        c);
            return;
        case 'E':
        case 'e':
            AppendScientific(out, IntegerNum(negative, magnitude), precision < 0 ? 6 : precision, letter, c);
            return;
        case 'P':
        case 'p': {
            Num n = IntegerNum(negative, magnitude);
            if (!n.IsZero()) n.scale += 2;
            AppendFixed(out, n, precision < 0 ? c.PercentDecimalDigits : precision, true, c);
            AppendPercentSymbol(out, c);
            return;
        }
        default: throw FormatError("Format specifier was invalid.");
    }
}

void AppendFloatingText(std::string& out, double value, bool single, std::string_view format, const Culture& c) {
    char letter;
    int precision;
    if (!ParseStandard(format, letter, precision)) {
        if (AppendNonFinite(out, value, c)) return;
        AppendCustom(out, SignificantNum(value, single ? 7 : 15, single), format, c);
        return;
    }
    // The letter is checked before the value, so a bad format throws for NaN and infinity as well.
    switch (letter) {
        case 'G':
        case 'g':
        case 'R':
        case 'r':
        case 'F':
        case 'f':
        case 'N':
        case 'n':
        case 'E':
        case 'e':
        case 'P':
        case 'p': break;
        default: throw FormatError("Format specifier was invalid.");
    }
    if (AppendNonFinite(out, value, c)) return;
    switch (letter) {
        case 'G':
        case 'g':
        case 'R':
        case 'r': {
            const char e = letter == 'g' ? 'e' : 'E';
            if (precision > 0 && letter != 'R' && letter != 'r') {
                AppendGeneral(out, SignificantNum(value, precision, single), precision, e, c);
            } else {
                Num n = ShortestNum(value, single);
                // The precision is at least the digit count, so no shortest digit is rounded off;
                // as a double, 1e14 prints in full and 1e15 as 1E+15.
                AppendGeneral(out, n, std::max(static_cast<int>(n.digits.size()), single ? 7 : 15), e, c);
            }
            return;
        }
        case 'F':
        case 'f':
        case 'N':
        case 'n': {
            const int decimals = precision < 0 ? c.NumberDecimalDigits : precision;
            const bool grouping = letter == 'N' || letter == 'n';
            // Below 1e15 with at most 17 decimals the text takes a sign, up to 16 integer digits,
            // a point and the decimals, which fits buf. Exact halves go the long way, since
            // to_chars would turn 2.5 into 2.
            if (!grouping && decimals <= 17 && std::fabs(value) < 1e15 && !IsDecimalTie(value, decimals)) {
                // The common case, written straight from std::to_chars, which rounds the exact
                // value as we do except at an exact half.
                char buf[48];
                auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
                char* p = buf;
                if (*p == '-') {
                    out += c.NegativeSign;
                    ++p;
                }
                char* dot = decimals > 0 ? r.ptr - decimals - 1 : r.ptr;
                out.append(p, dot);
                if (decimals > 0) {
                    out += c.DecimalSeparator;
                    out.append(dot + 1, r.ptr);
                }
                return;
            }
            Num n = FixedNum(value, decimals);
            n.negative = std::signbit(value);
            AppendFixed(out, n, decimals, grouping, c);
            return;
        }
        case 'E':
        case 'e': {
            const int decimals = precision < 0 ? 6 : precision;
            // Digits come from the double even for a float, so 0.1f with E10 shows
            // 1.0000000149E-001.
            Num n = SignificantNum(value, decimals + 1, false);
            n.negative = std::signbit(value);
            AppendScientific(out, n, decimals, letter, c);
            return;
        }
        default: {  // P
            const int decimals = precision < 0 ? c.PercentDecimalDigits : precision;
            // Rounds two places further before the point moves, so the cut falls where the
            // percentage is printed: 0.125 with no decimals rounds to 0.13 and shows 13.
            Num n = FixedNum(value, decimals + 2);
            n.negative = std::signbit(value);
            if (!n.IsZero()) n.scale += 2;
            AppendFixed(out, n, decimals, true, c);
            AppendPercentSymbol(out, c);
            return;
        }
    }
}

}  // namespace Tarvex
