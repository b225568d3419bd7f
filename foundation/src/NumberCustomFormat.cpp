// Custom number patterns ("#,##0.00", "0.###E+00", "0%;(0%);-"): the pattern's sections and
// the choice among them, the digit placeholders and the literals, the group separators and
// the scaling by commas, percent and per mille, and the exponent. The digits come rounded
// from NumberDigits.cpp.
//
// Pure functions; any thread.

#include <algorithm>
#include <vector>

#include "NumberDigits.h"
#include "foundation/Errors.h"

namespace Tarvex::detail {

namespace {

// What a section holds: its placeholders, where its zeros stand, the power of ten it scales
// by, and whether it groups or shows an exponent.
struct Section {
    std::string_view text;
    int intPlaceholders = 0;
    int firstZeroInt = -1;
    int decPlaceholders = 0;
    int lastZeroDec = -1;
    int scaleShift = 0;
    bool grouping = false;
    bool scientific = false;
};

const std::string_view kPerMille = "\u2030";

// The index after a quoted or escaped literal that starts at i, or i when none starts there.
std::size_t SkipLiteral(std::string_view f, std::size_t i) {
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

std::size_t ExponentLength(std::string_view f, std::size_t i) {
    std::size_t j = i + 1;
    if (j < f.size() && (f[j] == '+' || f[j] == '-')) ++j;
    std::size_t zeros = j;
    while (zeros < f.size() && f[zeros] == '0') ++zeros;
    return zeros > j ? zeros - i : 0;
}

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
            i += ExponentLength(f, i);
            continue;
        }
        ++i;
    }
    s.scaleShift -= 3 * commas;
    return s;
}

std::vector<std::string_view> Sections(std::string_view f) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i < f.size();) {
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
    parts.push_back(f.substr(start));
    return parts;
}

// `n` scaled and rounded as `s` prints it; `exponent` is the exponent a scientific section
// shows.
Num RoundInSection(Num n, const Section& s, int& exponent) {
    if (!n.IsZero()) n.scale += s.scaleShift;
    exponent = 0;
    if (s.scientific) {
        RoundDigits(n, s.intPlaceholders + s.decPlaceholders);
        if (!n.IsZero()) {
            exponent = n.scale - s.intPlaceholders;
            n.scale = s.intPlaceholders;
        }
    } else {
        RoundDigits(n, n.scale + s.decPlaceholders);
    }
    return n;
}

void AppendSection(std::string& out, const Num& n, int exponent, const Section& s, bool showSign, const Culture& c) {
    if (showSign && !n.IsZero()) out += c.NegativeSign;

    const int intDigits = n.scale > 0 ? n.scale : 0;
    const int minInt = s.firstZeroInt < 0 ? 0 : s.intPlaceholders - s.firstZeroInt;
    const int emitInt = std::max(intDigits, minInt);
    const int sigFraction = std::max(0, static_cast<int>(n.digits.size()) - n.scale);
    const int emitDec = std::max(std::min(sigFraction, s.decPlaceholders), s.lastZeroDec + 1);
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
                for (int q = emitInt - 1; q >= fromRight && q >= 0; --q) emitIntDigit(q);
            } else if (fromRight < emitInt) {
                emitIntDigit(fromRight);
            }
            ++intSeen;
        } else if (ch == '0' || ch == '#') {
            if (decSeen < emitDec) out += DigitAt(n, n.scale + decSeen);
            ++decSeen;
        } else if (ch == '.') {
            if (!point && emitDec > 0) out += c.DecimalSeparator;
            point = true;
        } else if (ch == ',') {
            // a group separator or a scaling comma: written through the digits, never as is
        } else if (ch == '%') {
            out += c.PercentSymbol;
        } else if (f.substr(i, kPerMille.size()) == kPerMille) {
            out += c.PerMilleSymbol;
            i += kPerMille.size();
            continue;
        } else if ((ch == 'E' || ch == 'e') && !exponentDone && ExponentLength(f, i) > 0) {
            const std::size_t len = ExponentLength(f, i);
            const bool plus = f[i + 1] == '+';
            const std::size_t signLen = (f[i + 1] == '+' || f[i + 1] == '-') ? 1 : 0;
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

}  // namespace

// The section is chosen by the value as it rounds in the section that would print it:
// positive;negative;zero. With three sections, zero (negative zero included) and a value
// that rounds to zero in its section take the third; with two, a negative value that rounds
// to zero in the second takes the first, as zero; an empty negative section leaves negative
// values to the first, which shows their sign.
void AppendCustom(std::string& out, const Num& value, std::string_view format, const Culture& c) {
    const auto parts = Sections(format);
    const bool zeroSection = parts.size() >= 3 && !parts[2].empty();
    const bool negativeSection = parts.size() >= 2 && !parts[1].empty();
    Num zero;
    int exponent = 0;
    if (!value.IsZero()) {
        const bool negativeOwn = value.negative && negativeSection;
        const Section s = Analyse(negativeOwn ? parts[1] : parts[0]);
        const Num rounded = RoundInSection(value, s, exponent);
        if (!rounded.IsZero() || (!zeroSection && !negativeOwn)) {
            AppendSection(out, rounded, exponent, s, value.negative && !negativeOwn, c);
            return;
        }
    }
    const Section s = Analyse(zeroSection ? parts[2] : parts[0]);
    AppendSection(out, RoundInSection(zero, s, exponent), exponent, s, false, c);
}

}  // namespace Tarvex::detail
