// The digits behind every number format: an integer's digits, a floating-point value's exact
// digits rounded half away from zero to decimals or to significant digits, its shortest
// round-trip digits, and the rounding of digits already made. std::to_chars does the
// conversions, which round an exact half to even; the halves are found here and rounded away
// from zero on their exact expansion.
//
// Pure functions; any thread.

#include "NumberDigits.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <initializer_list>

namespace Tarvex::detail {

namespace {

void Normalize(Num& n) {
    std::size_t lead = 0;
    while (lead < n.digits.size() && n.digits[lead] == '0') ++lead;
    n.digits.erase(0, lead);
    n.scale -= static_cast<int>(lead);
    while (!n.digits.empty() && n.digits.back() == '0') n.digits.pop_back();
    if (n.digits.empty()) n.scale = 0;
}

// Reads the output of std::to_chars ("-12.345e+06" and the like) into a Num.
Num CharsNum(const char* s, const char* end) {
    Num n;
    if (s < end && *s == '-') n.negative = true, ++s;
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
        if (*s == '+') ++s;
        std::from_chars(s, end, exp);
    }
    n.scale = before + exp;
    Normalize(n);
    return n;
}

// x with p decimals as std::to_chars writes it: the exact value correctly rounded, an exact
// half to even.
Num PrintFixed(double x, int p) {
    static thread_local std::string buf;
    buf.resize(330 + static_cast<std::size_t>(p));
    auto r = std::to_chars(buf.data(), buf.data() + buf.size(), x, std::chars_format::fixed, p);
    return CharsNum(buf.data(), r.ptr);
}

// x at an exact half `p` decimals in, rounded there away from zero. Its expansion ends one
// decimal past the cut, so printing that decimal too gives the exact digits, which are then
// rounded as digits.
Num TieNum(double x, int p, int keepSignificant) {
    Num n = PrintFixed(x, std::max(0, p + 1));
    RoundDigits(n, keepSignificant < 0 ? n.scale + p : keepSignificant);
    return n;
}

}  // namespace

void RoundDigits(Num& n, int keep) {
    if (keep >= static_cast<int>(n.digits.size())) return;
    if (keep < 0) {
        n.digits.clear();
        n.scale = 0;
        return;
    }
    const bool up = n.digits[keep] >= '5';
    n.digits.resize(keep);
    if (up) {
        while (!n.digits.empty() && n.digits.back() == '9') n.digits.pop_back();
        if (n.digits.empty()) {
            n.digits = "1";
            ++n.scale;
        } else {
            ++n.digits.back();
        }
    }
    Normalize(n);
}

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

bool IsDecimalTie(double x, int p) {
    int e2;
    const double m = std::frexp(std::fabs(x), &e2);
    auto mant = static_cast<std::uint64_t>(std::ldexp(m, 53));
    if (mant == 0) return false;
    const int t = std::countr_zero(mant);
    const std::uint64_t odd = mant >> t;
    const int k = t + e2 - 53;  // |x| = odd * 2^k
    if (k + 1 + p != 0) return false;
    if (p >= 0) return true;
    if (-p > 22) return false;
    std::uint64_t pow5 = 1;
    for (int i = 0; i < -p; ++i) pow5 *= 5;
    return odd % pow5 == 0;
}

Num FixedNum(double x, int p) { return IsDecimalTie(x, p) ? TieNum(x, p, -1) : PrintFixed(x, p); }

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
        for (const int decimals : {p - e10, p - e10 + 1}) {
            if (IsDecimalTie(x, decimals)) return TieNum(x, decimals, digits);
        }
    }
    return n;
}

Num ShortestNum(double x, bool single) {
    char buf[64];
    auto r = single ? std::to_chars(buf, buf + sizeof buf, static_cast<float>(x), std::chars_format::scientific)
                    : std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
    return CharsNum(buf, r.ptr);
}

}  // namespace Tarvex::detail
