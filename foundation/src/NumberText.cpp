/*
 * Turns numbers into text under a culture and reads such text back. For writing, ParseStandard
 * tells a letter with a precision from a custom pattern; the value becomes a Num, decimal digits
 * with a scale, which the Append functions round and lay out at the end of the caller's string.
 * Custom patterns are split into sections, measured by Analyse, then printed in a second walk that
 * relies on the counts and checks of the first. Reading strips signs and separators and leaves
 * floating-point conversion to the standard library. Apart from a per-thread print buffer, no
 * mutable state outlives a call.
 */
#include "foundation/NumberText.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <vector>

#include "foundation/Errors.h"

namespace Tarvex {

namespace {

// Also sizes the buffer of SignificantNum: E1000 prints 1000 decimals, and the 40 characters on
// top hold the sign, the leading digit, the point and the exponent.
constexpr int kMaxPrecision = 1000;

// A number as decimal digits: value = 0.DIGITS x 10^scale, no leading or trailing zeros in
// DIGITS (none at all for zero).
struct Num {
    // Kept apart from the digits, so a zero can still carry a sign.
    bool negative = false;
    std::string digits;
    // Where the decimal point falls, counted from the first digit: 12.5 is "125" with scale 2,
    // 0.05 is "5" with scale -1.
    int scale = 0;
    bool IsZero() const { return digits.empty(); }
};

// Restores the form the other routines count on. A leading zero takes one off the scale, a
// trailing one does not: "00120" with scale 3 becomes "12" with scale 1, still 1.2.
void Normalize(Num& n) {
    std::size_t lead = 0;
    while (lead < n.digits.size() && n.digits[lead] == '0') ++lead;
    n.digits.erase(0, lead);
    n.scale -= static_cast<int>(lead);
    while (!n.digits.empty() && n.digits.back() == '0') n.digits.pop_back();
    // One single form for zero; the sign is left as it was.
    if (n.digits.empty()) n.scale = 0;
}

// Keeps the first `keep` digits, rounding half away from zero at the first one dropped.
void RoundDigits(Num& n, int keep) {
    if (keep >= static_cast<int>(n.digits.size())) return;
    // The cut lies left of the place just before the first digit, so the value is under a tenth of
    // the rounding unit and goes to zero: 0.004 to one decimal gives keep = -1.
    if (keep < 0) {
        n.digits.clear();
        n.scale = 0;
        return;
    }
    // With keep = 0 the first digit itself decides, as when 0.6 is rounded to a whole number. One
    // digit is enough, because 5 or more there means at least half a unit.
    const bool up = n.digits[keep] >= '5';
    n.digits.resize(keep);
    // The carry runs through the nines, which turn into trailing zeros and so are dropped: "1996"
    // cut to three digits becomes "2" at the same scale.
    if (up) {
        while (!n.digits.empty() && n.digits.back() == '9') n.digits.pop_back();
        // Nothing but nines were kept, so the number grows by one place: 99.6 ("996", scale 2) cut
        // to two digits becomes "1" with scale 3, which is 100.
        if (n.digits.empty()) {
            n.digits = "1";
            ++n.scale;
        } else {
            ++n.digits.back();
        }
    }
    Normalize(n);
}

// The scale is taken before Normalize strips the trailing zeros, so 1200 ends as "12" with scale
// 4. A 64-bit magnitude has at most 20 digits and fits buf.
Num IntegerNum(bool negative, std::uint64_t magnitude) {
    Num n;
    n.negative = negative;
    char buf[24];
    auto end = std::to_chars(buf, buf + sizeof buf, magnitude).ptr;
    n.digits.assign(buf, end);
    n.scale = static_cast<int>(n.digits.size());
    Normalize(n);
    return n;
}

// Reads the output of std::to_chars ("-12.345e+06" and the like) into a Num.
Num CharsNum(const char* s, const char* end) {
    Num n;
    if (s < end && *s == '-') n.negative = true, ++s;
    // Counts the digits before the point. For "1.25e+03" that is 1, the exponent adds 3, and "125"
    // with scale 4 is 1250.
    int before = 0;
    bool point = false;
    for (; s < end && *s != 'e'; ++s) {
        if (*s == '.') {
            point = true;
        } else {
            n.digits += *s;
            if (!point) ++before;
        }
    }
    int exp = 0;
    if (s < end && *s == 'e') {
        ++s;
        // std::from_chars reads a minus but refuses a plus, so the plus is stepped over here.
        if (*s == '+') ++s;
        std::from_chars(s, end, exp);
    }
    n.scale = before + exp;
    Normalize(n);
    return n;
}

// Whether |x| lies exactly halfway between two neighbouring multiples of 10^-p.
bool IsDecimalTie(double x, int p) {
    // Works on the bits of x and not on printed digits. x is a tie when 2 * |x| * 10^p is an odd
    // integer, and with |x| = odd * 2^k that product is odd * 2^(k+1+p) * 5^p.
    int e2;
    const double m = std::frexp(std::fabs(x), &e2);
    // frexp gives a fraction of 53 significant bits at most, so scaling by 2^53 makes it an
    // integer with nothing lost.
    auto mant = static_cast<std::uint64_t>(std::ldexp(m, 53));
    if (mant == 0) return false;
    const int t = std::countr_zero(mant);
    const std::uint64_t odd = mant >> t;
    const int k = t + e2 - 53;  // |x| = odd * 2^k
    // The power of two must cancel exactly, or the product is even or no integer. 0.125 is 1 *
    // 2^-3, so at p = 2 it passes: -3 + 1 + 2 = 0.
    if (k + 1 + p != 0) return false;
    // 5^p is then an odd integer and cannot spoil the tie.
    if (p >= 0) return true;
    // For tens and above, odd has to be divisible by 5^-p. 5^23 is greater than 2^53, so no
    // significand can be, and stopping here also keeps pow5 from overflowing.
    if (-p > 22) return false;
    std::uint64_t pow5 = 1;
    for (int i = 0; i < -p; ++i) pow5 *= 5;
    // 25 at p = -1 has odd = 25 and k = 0; 25 divides by 5, so it lies halfway between 20 and 30.
    return odd % pow5 == 0;
}

// x with p decimals as std::to_chars writes it: the exact value correctly rounded, an exact
// half to even.
Num PrintFixed(double x, int p) {
    // Reused by later calls on the same thread; CharsNum copies the digits out, so the returned
    // Num does not point into it.
    static thread_local std::string buf;
    // The largest double has 309 digits before the point; the rest of the 330 covers the sign and
    // the point, and p is added for the decimals.
    buf.resize(330 + static_cast<std::size_t>(p));
    auto r = std::to_chars(buf.data(), buf.data() + buf.size(), x, std::chars_format::fixed, p);
    return CharsNum(buf.data(), r.ptr);
}

// x at an exact half `p` decimals in, rounded there away from zero. Its expansion ends one
// decimal past the cut, so printing that decimal too gives the exact digits, which are then
// rounded as digits.
Num TieNum(double x, int p, int keepSignificant) {
    // For a cut at tens or higher p + 1 is zero or less and the value is a whole number, so
    // printing no decimals is already exact.
    Num n = PrintFixed(x, std::max(0, p + 1));
    // A negative keepSignificant means the cut is given by decimals: 2.5 at p = 0 is "25" with
    // scale 1, one digit is kept and the result is 3.
    RoundDigits(n, keepSignificant < 0 ? n.scale + p : keepSignificant);
    return n;
}

// x rounded to p decimals, half away from zero.
Num FixedNum(double x, int p) { return IsDecimalTie(x, p) ? TieNum(x, p, -1) : PrintFixed(x, p); }

// x rounded to `digits` significant digits, half away from zero.
Num SignificantNum(double x, int digits, bool single) {
    char buf[kMaxPrecision + 40];
    const int p = digits - 1;
    auto r = single ? std::to_chars(buf, buf + sizeof buf, static_cast<float>(x), std::chars_format::scientific, p)
                    : std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, p);
    Num n = CharsNum(buf, r.ptr);
    if (!n.IsZero()) {
        // The cut lies p - e10 decimals in, or one decimal further when the rounding carried
        // into a new leading digit.
        const int e10 = n.scale - 1;
        // 9.5 to one digit prints as 1e+01, so the first place tried is the tens and the tie shows
        // at the second, the units. A tie met there without a carry does no harm, as TieNum cuts
        // the exact digits at `digits`: 1.125 to two digits is still 1.1.
        for (const int decimals : {p - e10, p - e10 + 1}) {
            if (IsDecimalTie(x, decimals)) return TieNum(x, decimals, digits);
        }
    }
    return n;
}

// Without a precision std::to_chars writes the shortest text that reads back. The cast matters:
// 0.1f gives "1" as a float, but a long tail of digits as a double.
Num ShortestNum(double x, bool single) {
    char buf[64];
    auto r = single ? std::to_chars(buf, buf + sizeof buf, static_cast<float>(x), std::chars_format::scientific)
                    : std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
    return CharsNum(buf, r.ptr);
}

// Zeros on both sides of the stored digits let the layout code run past either end without checks
// of its own.
char DigitAt(const Num& n, int index) {
    return index >= 0 && index < static_cast<int>(n.digits.size()) ? n.digits[index] : '0';
}

// The loop runs over scale and not over the stored digits, so stripped zeros come back: "5" with
// scale 4 and grouping by three prints 5,000 where the comma separates.
void AppendIntegerPart(std::string& out, const Num& n, bool grouping, const Culture& c) {
    if (n.scale <= 0) {
        out += '0';
        return;
    }
    for (int i = 0; i < n.scale; ++i) {
        out += DigitAt(n, i);
        const int left = n.scale - 1 - i;
        // Requiring left > 0 keeps a separator from following the last digit.
        if (grouping && c.GroupSize > 0 && left > 0 && left % c.GroupSize == 0) out += c.GroupSeparator;
    }
}

// Pads at either end: 0.05 to three decimals asks for indexes -1, 0 and 1 and gets 050.
void AppendFraction(std::string& out, const Num& n, int decimals, const Culture& c) {
    if (decimals <= 0) return;
    out += c.DecimalSeparator;
    for (int i = 0; i < decimals; ++i) out += DigitAt(n, n.scale + i);
}

// minDigits is a lower bound: 6 with two digits gives 06, while 308 is written whole.
void AppendExponent(std::string& out, int exponent, char letter, bool alwaysSign, int minDigits, const Culture& c) {
    out += letter;
    if (exponent < 0) out += c.NegativeSign;
    else if (alwaysSign) out += c.PositiveSign;
    char buf[16];
    auto end = std::to_chars(buf, buf + sizeof buf, exponent < 0 ? -exponent : exponent).ptr;
    for (auto len = end - buf; len < minDigits; ++len) out += '0';
    out.append(buf, end);
}

// The general form: `precision` significant digits at most, scientific when the exponent
// leaves the range that fixed notation serves.
void AppendGeneral(std::string& out, Num n, int precision, char letter, const Culture& c) {
    // Rounding comes before the choice of notation, because a carry can raise the scale: 999.6 at
    // precision 3 becomes 1000 with scale 4 and is written 1E+03.
    RoundDigits(n, precision);
    if (n.negative) out += c.NegativeSign;
    if (n.IsZero()) {
        out += '0';
        return;
    }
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
    // Digits right of the point. It is zero or less for whole numbers, and AppendFraction then
    // leaves the separator out too.
    const int fraction = static_cast<int>(n.digits.size()) - n.scale;
    AppendFraction(out, n, fraction, c);
}

void AppendScientific(std::string& out, Num n, int decimals, char letter, const Culture& c) {
    // One digit stands before the point, hence the extra one. 1234.5 with two decimals keeps "123"
    // with scale 4 and prints 1.23E+003.
    RoundDigits(n, decimals + 1);
    if (n.negative) out += c.NegativeSign;
    out += DigitAt(n, 0);
    if (decimals > 0) {
        out += c.DecimalSeparator;
        for (int i = 1; i <= decimals; ++i) out += DigitAt(n, i);
    }
    // The digits are read as 0.DIGITS, so the exponent is one below the scale; zero has scale 0
    // and must not show -1.
    AppendExponent(out, n.IsZero() ? 0 : n.scale - 1, letter, true, 3, c);
}

void AppendFixed(std::string& out, Num n, int decimals, bool grouping, const Culture& c) {
    // The digits kept are those before the point plus the decimals, and a small value can make the
    // sum negative, which RoundDigits turns into zero.
    RoundDigits(n, n.scale + decimals);
    // Read after rounding, which leaves it alone, so a negative value that rounds to zero keeps
    // its sign here; AppendSection drops it.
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
    // An empty format means G with no precision, which -1 stands for.
    if (f.empty()) {
        letter = 'G', precision = -1;
        return true;
    }
    const char ch = f[0];
    if (!((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'))) return false;
    precision = -1;
    if (f.size() > 1) {
        long long p = 0;
        for (std::size_t i = 1; i < f.size(); ++i) {
            if (f[i] < '0' || f[i] > '9') return false;
            // Bounded growth: p ends at 10009 at most, however many digits follow, while later
            // characters are still checked, since one that is no digit makes this a custom
            // pattern.
            if (p <= kMaxPrecision) p = p * 10 + (f[i] - '0');
        }
        if (p > kMaxPrecision) throw FormatError("Precision specifier is out of range.");
        precision = static_cast<int>(p);
    }
    letter = ch;
    return true;
}

// ---- custom formats ----

struct Section {
    // A view into the caller's format string, which has to outlive the Section.
    std::string_view text;
    int intPlaceholders = 0;
    // Position of the first '0' among the integer placeholders, -1 for none. "#,##0" has four
    // placeholders and a 3 here, so at least 4 - 3 = 1 digit is printed.
    int firstZeroInt = -1;
    int decPlaceholders = 0;
    // Position of the last '0' after the point: 0 in "0.0##", which forces one decimal and leaves
    // the other two optional.
    int lastZeroDec = -1;
    // Power of ten applied before rounding: 2 for a percent sign, 3 for a per mille sign, minus 3
    // for each scaling comma.
    int scaleShift = 0;
    bool grouping = false;
    bool scientific = false;
};

// Longer than one char in UTF-8, so it is compared as a substring and stepped over whole.
const std::string_view kPerMille = "\u2030";

// Calls fn(index, kind) for every formatting character of a section, skipping literals;
// returns the index after a quoted or escaped literal.
std::size_t SkipLiteral(std::string_view f, std::size_t i) {
    // An unchanged index means the character at i is not the start of a literal. An unclosed quote
    // or a final backslash throws here, which AppendSection relies on.
    const char ch = f[i];
    if (ch == '\'' || ch == '"') {
        const std::size_t close = f.find(ch, i + 1);
        if (close == std::string_view::npos) throw FormatError("Invalid format string.");
        return close + 1;
    }
    if (ch == '\\') {
        if (i + 1 >= f.size()) throw FormatError("Invalid format string.");
        return i + 2;
    }
    return i;
}

// Length of the exponent mark from its letter on: "E+00" gives 4 and "E0" gives 2. Without a zero,
// as in "E" or "E+x", it gives 0 and the letter is ordinary text.
std::size_t ExponentLength(std::string_view f, std::size_t i) {
    std::size_t j = i + 1;
    if (j < f.size() && (f[j] == '+' || f[j] == '-')) ++j;
    std::size_t zeros = j;
    while (zeros < f.size() && f[zeros] == '0') ++zeros;
    return zeros > j ? zeros - i : 0;
}

// A full pass before printing, because the first placeholder already needs the total count of
// those after it.
Section Analyse(std::string_view f) {
    Section s;
    s.text = f;
    bool point = false, exponentSeen = false;
    int commas = 0;
    for (std::size_t i = 0; i < f.size();) {
        const std::size_t after = SkipLiteral(f, i);
        if (after != i) {
            i = after;
            continue;
        }
        const char ch = f[i];
        if (ch == '0' || ch == '#') {
            // A comma is undecided until the next character of interest. Followed by another
            // integer placeholder it asks for grouping; before the point, an exponent or the end
            // it divides by 1000.
            if (commas > 0 && !point && s.intPlaceholders > 0) s.grouping = true;
            commas = 0;
            if (!point) {
                if (ch == '0' && s.firstZeroInt < 0) s.firstZeroInt = s.intPlaceholders;
                ++s.intPlaceholders;
            } else {
                if (ch == '0') s.lastZeroDec = s.decPlaceholders;
                ++s.decPlaceholders;
            }
        } else if (ch == '.') {
            if (!point) {
                point = true;
                // "0,.0" has one comma here, so 1500 prints as 1.5 where the point is the decimal
                // separator.
                s.scaleShift -= 3 * commas;
                commas = 0;
            }
        } else if (ch == ',') {
            if (!point && s.intPlaceholders > 0) ++commas;
        } else if (ch == '%') {
            s.scaleShift += 2;
        } else if (f.substr(i, kPerMille.size()) == kPerMille) {
            s.scaleShift += 3;
            i += kPerMille.size();
            continue;
        } else if ((ch == 'E' || ch == 'e') && !exponentSeen && ExponentLength(f, i) > 0) {
            exponentSeen = s.scientific = true;
            s.scaleShift -= 3 * commas;
            commas = 0;
            // Steps over the zeros of the exponent too, so they are not counted as digit
            // placeholders.
            i += ExponentLength(f, i);
            continue;
        }
        ++i;
    }
    // Commas still pending at the end scale as well: "0,," shifts by -6 and shows 12000000 as 12.
    s.scaleShift -= 3 * commas;
    return s;
}

std::vector<std::string_view> Sections(std::string_view f) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i < f.size();) {
        // A semicolon inside quotes or after a backslash does not split.
        const std::size_t after = SkipLiteral(f, i);
        if (after != i) {
            i = after;
            continue;
        }
        if (f[i] == ';') {
            parts.push_back(f.substr(start, i - start));
            start = i + 1;
        }
        ++i;
    }
    // Added even when empty, so there is at least one part and parts[0] exists for any format.
    parts.push_back(f.substr(start));
    return parts;
}

// `n` scaled and rounded as `s` prints it; `exponent` is the exponent a scientific section
// shows.
Num RoundInSection(Num n, const Section& s, int& exponent) {
    // Scaling comes before rounding, so the cut falls on the digits as shown: 0.256 with "0%"
    // becomes 25.6 and then 26. Zero keeps scale 0.
    if (!n.IsZero()) n.scale += s.scaleShift;
    exponent = 0;
    if (s.scientific) {
        // In a scientific section the placeholders on both sides of the point set the number of
        // significant digits.
        RoundDigits(n, s.intPlaceholders + s.decPlaceholders);
        if (!n.IsZero()) {
            // Taken after rounding, so a carry is included. With "0.00E+00", 1234 has scale 4 and
            // gives exponent 3, and 9999 rounds to scale 5 and gives 4. The scale is then set so
            // that the integer placeholders are filled.
            exponent = n.scale - s.intPlaceholders;
            n.scale = s.intPlaceholders;
        }
    } else {
        RoundDigits(n, n.scale + s.decPlaceholders);
    }
    return n;
}

void AppendSection(std::string& out, const Num& n, int exponent, const Section& s, bool showSign, const Culture& c);

// The section is chosen by the value as it rounds in the section that would print it:
// positive;negative;zero. With three sections, zero (negative zero included) and a value
// that rounds to zero in its section take the third; with two, a negative value that rounds
// to zero in the second takes the first, as zero; an empty negative section leaves negative
// values to the first, which shows their sign.
void AppendCustom(std::string& out, const Num& value, std::string_view format, const Culture& c) {
    const auto parts = Sections(format);
    // An empty section counts as not given, so "0.0;;" sends zero to the first one.
    const bool zeroSection = parts.size() >= 3 && !parts[2].empty();
    const bool negativeSection = parts.size() >= 2 && !parts[1].empty();
    Num zero;
    int exponent = 0;
    if (!value.IsZero()) {
        const bool negativeOwn = value.negative && negativeSection;
        const Section s = Analyse(negativeOwn ? parts[1] : parts[0]);
        const Num rounded = RoundInSection(value, s, exponent);
        // -0.04 in "0.0;(0.0)" rounds to zero in the second section, so it falls through and
        // prints 0.0 from the first.
        if (!rounded.IsZero() || (!zeroSection && !negativeOwn)) {
            // A section of its own for negatives writes its own marks, such as parentheses, so the
            // sign is asked for when the first section prints a negative value.
            AppendSection(out, rounded, exponent, s, value.negative && !negativeOwn, c);
            return;
        }
    }
    const Section s = Analyse(zeroSection ? parts[2] : parts[0]);
    // The order in which the arguments are evaluated does not matter: exponent is 0 on every path
    // to this line, and RoundInSection leaves it 0 for zero.
    AppendSection(out, RoundInSection(zero, s, exponent), exponent, s, false, c);
}

void AppendSection(std::string& out, const Num& n, int exponent, const Section& s, bool showSign, const Culture& c) {
    // A value rounded to zero loses its sign: -0.001 in "0.00" prints 0.00.
    if (showSign && !n.IsZero()) out += c.NegativeSign;

    const int intDigits = n.scale > 0 ? n.scale : 0;
    // Digits from the first '0' to the point are compulsory: "000" needs three, so 5 prints as
    // 005.
    const int minInt = s.firstZeroInt < 0 ? 0 : s.intPlaceholders - s.firstZeroInt;
    const int emitInt = std::max(intDigits, minInt);
    const int sigFraction = std::max(0, static_cast<int>(n.digits.size()) - n.scale);
    // As many decimals as the number has, capped by the placeholders but not below the last '0'.
    // In "0.0##", 1.25 shows two and 3 shows one.
    const int emitDec = std::max(std::min(sigFraction, s.decPlaceholders), s.lastZeroDec + 1);
    // fromRight is 0 for the units. Positions past the number's own digits are the forced zeros,
    // and they take part in grouping too.
    auto emitIntDigit = [&](int fromRight) {
        out += fromRight < intDigits ? DigitAt(n, intDigits - 1 - fromRight) : '0';
        if (s.grouping && c.GroupSize > 0 && fromRight > 0 && fromRight % c.GroupSize == 0) out += c.GroupSeparator;
    };

    bool point = false, exponentDone = false;
    int intSeen = 0, decSeen = 0;
    const std::string_view f = s.text;
    for (std::size_t i = 0; i < f.size();) {
        const char ch = f[i];
        if (ch == '\'' || ch == '"') {
            const std::size_t close = f.find(ch, i + 1);
            // The closing quote is known to exist: Analyse has already walked this text and thrown
            // otherwise. The same holds for the character after a backslash below.
            out.append(f.substr(i + 1, close - i - 1));
            i = close + 1;
            continue;
        }
        if (ch == '\\') {
            out += f[i + 1];
            i += 2;
            continue;
        }
        if ((ch == '0' || ch == '#') && !point) {
            const int fromRight = s.intPlaceholders - 1 - intSeen;
            if (intSeen == 0) {
                // The first placeholder also writes the digits that have no placeholder of their
                // own: 12345 in "#0" puts 1234 here and 5 at the second. With fewer digits than
                // placeholders it writes nothing.
                for (int q = emitInt - 1; q >= fromRight && q >= 0; --q) emitIntDigit(q);
            } else if (fromRight < emitInt) {
                emitIntDigit(fromRight);
            }
            ++intSeen;
        } else if (ch == '0' || ch == '#') {
            // Optional decimals past emitDec vanish, but decSeen still advances to keep the later
            // positions right.
            if (decSeen < emitDec) out += DigitAt(n, n.scale + decSeen);
            ++decSeen;
        } else if (ch == '.') {
            // No separator without decimals: 5 in "0.##" prints as 5. A second point is dropped.
            if (!point && emitDec > 0) out += c.DecimalSeparator;
            point = true;
        } else if (ch == ',') {
            // a group separator or a scaling comma: written through the digits, never as is
        } else if (ch == '%') {
            // Just the symbol; the factor of 100 is already in the scale.
            out += c.PercentSymbol;
        } else if (f.substr(i, kPerMille.size()) == kPerMille) {
            out += c.PerMilleSymbol;
            i += kPerMille.size();
            continue;
        } else if ((ch == 'E' || ch == 'e') && !exponentDone && ExponentLength(f, i) > 0) {
            const std::size_t len = ExponentLength(f, i);
            // A '+' in the pattern shows the sign of positive exponents as well; with "E-00" or
            // "E0" a sign appears for negative ones alone.
            const bool plus = f[i + 1] == '+';
            const std::size_t signLen = (f[i + 1] == '+' || f[i + 1] == '-') ? 1 : 0;
            // What remains of len is the count of zeros, the least number of exponent digits: 4 -
            // 1 - 1 = 2 for "E+00".
            AppendExponent(out, exponent, ch, plus, static_cast<int>(len - 1 - signLen), c);
            exponentDone = true;
            i += len;
            continue;
        } else {
            out += ch;
        }
        ++i;
    }
}

bool AppendNonFinite(std::string& out, double value, const Culture& c) {
    if (std::isnan(value)) out += c.NaNSymbol;
    else if (std::isinf(value)) out += value > 0 ? c.PositiveInfinitySymbol : c.NegativeInfinitySymbol;
    else return false;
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
            // R takes no notice of a precision, so no zeros are added below.
            if (letter == 'R' || letter == 'r') precision = -1;
            if (negative) out += c.NegativeSign;
            char buf[24];
            auto end = std::to_chars(buf, buf + sizeof buf, magnitude).ptr;
            // Padding goes between sign and digits and does not count the sign: -7 with D3 gives
            // -007.
            for (auto len = end - buf; len < precision; ++len) out += '0';
            out.append(buf, end);
            return;
        }
        case 'X':
        case 'x': {
            // Negating in unsigned arithmetic gives the two's complement: a magnitude of 2 at 16
            // bits becomes FFFE after the mask. The mask is skipped at 64, where the shift would
            // be undefined.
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
            // Without a precision, or with 0, scale takes part so that zeros stripped from 5000 do
            // not push it into scientific form.
            AppendGeneral(out, n, precision > 0 ? precision : std::max(all, n.scale), letter == 'G' ? 'E' : 'e', c);
            return;
        }
        case 'F':
        case 'f':
            AppendFixed(out, IntegerNum(negative, magnitude), precision < 0 ? c.NumberDecimalDigits : precision, false, c);
            return;
        case 'N':
        case 'n':
            AppendFixed(out, IntegerNum(negative, magnitude), precision < 0 ? c.NumberDecimalDigits : precision, true, c);
            return;
        case 'E':
        case 'e':
            AppendScientific(out, IntegerNum(negative, magnitude), precision < 0 ? 6 : precision, letter, c);
            return;
        case 'P':
        case 'p': {
            Num n = IntegerNum(negative, magnitude);
            // Two places up is a factor of 100: 5 goes from scale 1 to 3 and prints as 500.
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
        // NaN and infinity have no digits to fill a pattern with, so their symbols replace it
        // whole, literal text included.
        if (AppendNonFinite(out, value, c)) return;
        AppendCustom(out, SignificantNum(value, single ? 7 : 15, single), format, c);
        return;
    }
    switch (letter) {
        case 'G': case 'g': case 'R': case 'r': case 'F': case 'f': case 'N': case 'n':
        case 'E': case 'e': case 'P': case 'p':
            break;
        default: throw FormatError("Format specifier was invalid.");
    }
    // Comes after the letter check, so NaN with D or X throws and does not print its symbol.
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
                // Raising the limit to 7 or 15 keeps short values fixed: 1e14 as a double has one
                // digit but prints in full, while 1e15 has scale 16 and turns scientific.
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
                // Found by length and not by search, as the number of decimals is known.
                char* dot = decimals > 0 ? r.ptr - decimals - 1 : r.ptr;
                out.append(p, dot);
                if (decimals > 0) {
                    out += c.DecimalSeparator;
                    out.append(dot + 1, r.ptr);
                }
                return;
            }
            Num n = FixedNum(value, decimals);
            // Taken from the value itself, so negative zero shows its sign: -0.0 with N2 gives
            // -0.00 where the sign is "-".
            n.negative = std::signbit(value);
            AppendFixed(out, n, decimals, grouping, c);
            return;
        }
        case 'E':
        case 'e': {
            const int decimals = precision < 0 ? 6 : precision;
            Num n = SignificantNum(value, decimals + 1, false);
            n.negative = std::signbit(value);
            AppendScientific(out, n, decimals, letter, c);
            return;
        }
        default: {  // P
            const int decimals = precision < 0 ? c.PercentDecimalDigits : precision;
            // Two extra decimals become the two places the percentage moves up, so the value is
            // rounded once, at the last digit shown.
            Num n = FixedNum(value, decimals + 2);
            n.negative = std::signbit(value);
            if (!n.IsZero()) n.scale += 2;
            AppendFixed(out, n, decimals, true, c);
            AppendPercentSymbol(out, c);
            return;
        }
    }
}

// ---- reading ----

namespace {

bool IsSpace(char ch) { return ch == ' ' || (ch >= '\t' && ch <= '\r'); }

std::string_view TrimSpaces(std::string_view t) {
    while (!t.empty() && IsSpace(t.front())) t.remove_prefix(1);
    while (!t.empty() && IsSpace(t.back())) t.remove_suffix(1);
    return t;
}

// Fails on an empty `p`, as a match that takes nothing would leave the separator loop of
// ReadFloatingText running forever.
bool TakePrefix(std::string_view& t, std::string_view p) {
    if (p.empty() || t.substr(0, p.size()) != p) return false;
    t.remove_prefix(p.size());
    return true;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

NumberRead ReadIntegerText(std::string_view text, const Culture& c, bool& negative, std::uint64_t& magnitude) {
    // The common case first: up to 19 digits, with a leading "-" where that is the sign.
    {
        std::size_t i = 0;
        // Set on the way in and cleared again below if the quick path fails.
        negative = !text.empty() && text[0] == '-' && c.NegativeSign == "-";
        i = negative ? 1 : 0;
        // Up to 19 digits cannot overflow 64 bits, so the limit replaces a check per digit.
        if (i < text.size() && text.size() - i <= 19) {
            std::uint64_t v = 0;
            for (; i < text.size(); ++i) {
                const unsigned d = static_cast<unsigned char>(text[i]) - '0';
                if (d > 9) break;
                v = v * 10 + d;
            }
            if (i == text.size()) {
                magnitude = v;
                return NumberRead::Ok;
            }
        }
    }
    std::string_view t = TrimSpaces(text);
    negative = false;
    if (TakePrefix(t, c.NegativeSign)) negative = true;
    else TakePrefix(t, c.PositiveSign);
    // Catches empty text, blanks and a lone sign alike.
    if (t.empty()) return NumberRead::Malformed;
    std::uint64_t v = 0;
    bool tooLarge = false;
    for (char ch : t) {
        if (ch < '0' || ch > '9') return NumberRead::Malformed;
        const unsigned d = static_cast<unsigned>(ch - '0');
        // The division keeps the test itself from overflowing. The flag stays set while the scan
        // goes on, and the magnitude handed back with TooLarge is not the number in the text.
        if (v > (std::numeric_limits<std::uint64_t>::max() - d) / 10) tooLarge = true;
        else v = v * 10 + d;
    }
    magnitude = v;
    return tooLarge ? NumberRead::TooLarge : NumberRead::Ok;
}

NumberRead ReadFloatingText(std::string_view text, const Culture& c, bool single, double& value) {
    std::string_view t = TrimSpaces(text);
    bool negative = false;
    if (TakePrefix(t, c.NegativeSign)) negative = true;
    else TakePrefix(t, c.PositiveSign);
    if (EqualsIgnoreCase(t, c.NaNSymbol)) {
        value = std::numeric_limits<double>::quiet_NaN();
        return NumberRead::Ok;
    }
    if (EqualsIgnoreCase(t, c.PositiveInfinitySymbol) || EqualsIgnoreCase(t, "\u221E")) {
        value = negative ? -HUGE_VAL : HUGE_VAL;
        return NumberRead::Ok;
    }
    if (!negative && EqualsIgnoreCase(t, c.NegativeInfinitySymbol)) {
        value = -HUGE_VAL;
        return NumberRead::Ok;
    }
    std::string clean;
    clean.reserve(t.size() + 1);
    if (negative) clean += '-';
    bool digits = false, point = false;
    // The decimal separator is tried before the group separator, and after the point no group
    // separator is accepted, so "1.234,5" stops at the comma where the point is decimal and is
    // Malformed.
    while (!t.empty()) {
        const char ch = t.front();
        if (ch >= '0' && ch <= '9') {
            clean += ch, digits = true;
            t.remove_prefix(1);
        } else if (!point && TakePrefix(t, c.DecimalSeparator)) {
            clean += '.', point = true;
        } else if (!point && digits && TakePrefix(t, c.GroupSeparator)) {
        } else {
            break;
        }
    }
    // At least one digit on either side of the point is enough: ".5" and "5." pass where the point
    // is the separator, a lone "." does not.
    if (!digits) return NumberRead::Malformed;
    if (!t.empty() && (t.front() == 'e' || t.front() == 'E')) {
        t.remove_prefix(1);
        clean += 'e';
        if (TakePrefix(t, c.NegativeSign)) clean += '-';
        else TakePrefix(t, c.PositiveSign);
        bool expDigits = false;
        while (!t.empty() && t.front() >= '0' && t.front() <= '9') clean += t.front(), t.remove_prefix(1), expDigits = true;
        if (!expDigits) return NumberRead::Malformed;
    }
    // The whole text has to be used up; `value` is written after this check or for a NaN or
    // infinity symbol, so Malformed leaves it as it was.
    if (!t.empty()) return NumberRead::Malformed;
    const char* b = clean.data();
    const char* e = b + clean.size();
    if (single) {
        float f = 0;
        // from_chars leaves f unchanged when out of range, so strtof, which can read `b` because a
        // std::string ends in a null, settles it.
        if (std::from_chars(b, e, f).ec == std::errc::result_out_of_range) f = std::strtof(b, nullptr);
        value = f;
    } else if (std::from_chars(b, e, value).ec == std::errc::result_out_of_range) {
        // Too large gives the infinity of its sign, too small zero (strtod says which).
        value = std::strtod(b, nullptr);
    }
    return NumberRead::Ok;
}

}  // namespace Tarvex
