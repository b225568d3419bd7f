// The readers of numbers in a culture's text: integers as sign and magnitude, floating point
// with group separators, exponents and the culture's NaN and infinity symbols; the value
// conversion stands on them.
//
// Pure functions; any thread.

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "foundation/NumberText.h"

namespace Tarvex {

namespace {

// ASCII blanks and the run from tab to carriage return, compared directly so that the C locale has
// no say.
bool IsSpace(char ch) { return ch == ' ' || (ch >= '\t' && ch <= '\r'); }

std::string_view TrimSpaces(std::string_view t) {
    while (!t.empty() && IsSpace(t.front())) t.remove_prefix(1);
    while (!t.empty() && IsSpace(t.back())) t.remove_suffix(1);
    return t;
}

// An empty prefix counts as absent. Each success therefore shortens `t`, which the digit loop of
// ReadFloatingText needs in order to end when a culture has an empty separator.
bool TakePrefix(std::string_view& t, std::string_view p) {
    if (p.empty() || t.substr(0, p.size()) != p) return false;
    t.remove_prefix(p.size());
    return true;
}

// Folds A to Z alone; bytes outside ASCII, such as those of an infinity sign, must match exactly.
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
        negative = !text.empty() && text[0] == '-' && c.NegativeSign == "-";
        i = negative ? 1 : 0;
        // Nineteen nines stay below 2^64, about 1.8e19, so this loop needs no overflow check.
        if (i < text.size() && text.size() - i <= 19) {
            std::uint64_t v = 0;
            for (; i < text.size(); ++i) {
                // A character below '0' wraps to a huge unsigned value, so the one test d > 9
                // rejects both sides of the digit range.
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
    // Whatever the quick loop gave up on starts again from the whole text: outer spaces, a
    // culture's own signs, a plus, twenty digits or more.
    std::string_view t = TrimSpaces(text);
    negative = false;
    if (TakePrefix(t, c.NegativeSign))
        negative = true;
    else
        TakePrefix(t, c.PositiveSign);
    if (t.empty()) return NumberRead::Malformed;
    std::uint64_t v = 0;
    bool tooLarge = false;
    for (char ch : t) {
        if (ch < '0' || ch > '9') return NumberRead::Malformed;
        const unsigned d = static_cast<unsigned>(ch - '0');
        // Tests v * 10 + d against the maximum without computing it: after 1844674407370955161 a 5
        // still fits and a 6 does not. The loop goes on after an overflow, so a bad character
        // further on still makes the text Malformed.
        if (v > (std::numeric_limits<std::uint64_t>::max() - d) / 10)
            tooLarge = true;
        else
            v = v * 10 + d;
    }
    magnitude = v;
    return tooLarge ? NumberRead::TooLarge : NumberRead::Ok;
}

NumberRead ReadFloatingText(std::string_view text, const Culture& c, bool single, double& value) {
    std::string_view t = TrimSpaces(text);
    bool negative = false;
    if (TakePrefix(t, c.NegativeSign))
        negative = true;
    else
        TakePrefix(t, c.PositiveSign);
    if (EqualsIgnoreCase(t, c.NaNSymbol)) {
        value = std::numeric_limits<double>::quiet_NaN();
        return NumberRead::Ok;
    }
    if (EqualsIgnoreCase(t, c.PositiveInfinitySymbol) || EqualsIgnoreCase(t, "\u221E")) {
        value = negative ? -HUGE_VAL : HUGE_VAL;
        return NumberRead::Ok;
    }
    // With a sign already taken this symbol is not tried, so a doubled sign is not read as
    // infinity.
    if (!negative && EqualsIgnoreCase(t, c.NegativeInfinitySymbol)) {
        value = -HUGE_VAL;
        return NumberRead::Ok;
    }
    std::string clean;
    clean.reserve(t.size() + 1);
    if (negative) clean += '-';
    bool digits = false, point = false;
    // Rewrites the number into the plain form std::from_chars reads. Group separators are dropped
    // once a digit has been seen and until the decimal point, with no check of group sizes: where
    // the comma groups, "1,2,34" reads as 1234.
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
    if (!digits) return NumberRead::Malformed;
    if (!t.empty() && (t.front() == 'e' || t.front() == 'E')) {
        t.remove_prefix(1);
        clean += 'e';
        if (TakePrefix(t, c.NegativeSign))
            clean += '-';
        else
            TakePrefix(t, c.PositiveSign);
        bool expDigits = false;
        while (!t.empty() && t.front() >= '0' && t.front() <= '9')
            clean += t.front(), t.remove_prefix(1), expDigits = true;
        if (!expDigits) return NumberRead::Malformed;
    }
    if (!t.empty()) return NumberRead::Malformed;
    const char* b = clean.data();
    const char* e = b + clean.size();
    // A float is parsed as a float: going through double would round twice and could land on the
    // neighbouring value.
    if (single) {
        float f = 0;
        if (std::from_chars(b, e, f).ec == std::errc::result_out_of_range) f = std::strtof(b, nullptr);
        value = f;
    } else if (std::from_chars(b, e, value).ec == std::errc::result_out_of_range) {
        // Too large gives the infinity of its sign, too small zero (strtod says which).
        value = std::strtod(b, nullptr);
    }
    return NumberRead::Ok;
}

}  // namespace Tarvex
