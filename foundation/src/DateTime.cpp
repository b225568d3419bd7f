#include "foundation/DateTime.h"

#include <chrono>
#include <cmath>
#include <ctime>

#include "foundation/Errors.h"

namespace Tarvex {

namespace {

constexpr std::int64_t kUnixEpochDays = 719162;  // days from 0001-01-01 to 1970-01-01

// Days since 1970-01-01 of a proleptic Gregorian date.
constexpr std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, int& year, int& month, int& day) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2));
}

void AppendNumber(std::string& out, std::int64_t value, int minDigits) {
    char buf[24];
    int n = 0;
    do {
        buf[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    for (int i = n; i < minDigits; ++i) out += '0';
    while (n > 0) out += buf[--n];
}

int RunLength(std::string_view f, std::size_t i) {
    std::size_t j = i;
    while (j < f.size() && f[j] == f[i]) ++j;
    return static_cast<int>(j - i);
}

std::string_view Standard(char letter, const Culture& c, std::string& scratch) {
    switch (letter) {
        case 'd': return c.ShortDatePattern;
        case 'D': return c.LongDatePattern;
        case 't': return c.ShortTimePattern;
        case 'T': return c.LongTimePattern;
        case 'f': return scratch = c.LongDatePattern + " " + c.ShortTimePattern;
        case 'F': return scratch = c.LongDatePattern + " " + c.LongTimePattern;
        case 'g': return scratch = c.ShortDatePattern + " " + c.ShortTimePattern;
        case 'G': return scratch = c.ShortDatePattern + " " + c.LongTimePattern;
        case 'M':
        case 'm': return c.MonthDayPattern;
        case 'Y':
        case 'y': return c.YearMonthPattern;
        case 's': return "yyyy'-'MM'-'dd'T'HH':'mm':'ss";
        case 'u': return "yyyy'-'MM'-'dd HH':'mm':'ss'Z'";
        case 'o':
        case 'O': return "yyyy'-'MM'-'dd'T'HH':'mm':'ss'.'fffffff";
        case 'r':
        case 'R': return "ddd, dd MMM yyyy HH':'mm':'ss 'GMT'";
        default: return {};
    }
}

}  // namespace

DateTime::DateTime(std::int64_t ticks) : _ticks(ticks) {
    if (ticks < 0 || ticks > MaxTicks) throw ArgumentOutOfRangeError("ticks");
}

DateTime::DateTime(int year, int month, int day, int hour, int minute, int second, int millisecond) {
    if (year < 1 || year > 9999) throw ArgumentOutOfRangeError("year");
    if (month < 1 || month > 12) throw ArgumentOutOfRangeError("month");
    if (day < 1 || day > DaysInMonth(year, month)) throw ArgumentOutOfRangeError("day");
    if (hour < 0 || hour > 23) throw ArgumentOutOfRangeError("hour");
    if (minute < 0 || minute > 59) throw ArgumentOutOfRangeError("minute");
    if (second < 0 || second > 59) throw ArgumentOutOfRangeError("second");
    if (millisecond < 0 || millisecond > 999) throw ArgumentOutOfRangeError("millisecond");
    const std::int64_t days =
        DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) + kUnixEpochDays;
    _ticks = days * TicksPerDay + hour * TicksPerHour + minute * TicksPerMinute + second * TicksPerSecond +
             millisecond * TicksPerMillisecond;
}

bool DateTime::IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DateTime::DaysInMonth(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) throw ArgumentOutOfRangeError("month");
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

DateTime DateTime::UtcNow() {
    using namespace std::chrono;
    const auto since = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
    return DateTime(kUnixEpochDays * TicksPerDay + since / 100);
}

DateTime DateTime::Now() {
    const DateTime utc = UtcNow();
    const std::time_t t = std::time(nullptr);
    std::tm local{}, gm{};
    localtime_r(&t, &local);
    gmtime_r(&t, &gm);
    const std::int64_t offset = (DaysFromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) -
                                 DaysFromCivil(gm.tm_year + 1900, gm.tm_mon + 1, gm.tm_mday)) *
                                    86400 +
                                (local.tm_hour - gm.tm_hour) * 3600 + (local.tm_min - gm.tm_min) * 60 +
                                (local.tm_sec - gm.tm_sec);
    return utc.AddTicks(offset * TicksPerSecond);
}

void DateTime::Split(int& year, int& month, int& day) const {
    CivilFromDays(_ticks / TicksPerDay - kUnixEpochDays, year, month, day);
}
int DateTime::Year() const {
    int y, m, d;
    Split(y, m, d);
    return y;
}
int DateTime::Month() const {
    int y, m, d;
    Split(y, m, d);
    return m;
}
int DateTime::Day() const {
    int y, m, d;
    Split(y, m, d);
    return d;
}
int DateTime::DayOfYear() const {
    int y, m, d;
    Split(y, m, d);
    return static_cast<int>(_ticks / TicksPerDay - (DaysFromCivil(y, 1, 1) + kUnixEpochDays)) + 1;
}

DateTime DateTime::AddTicks(std::int64_t ticks) const {
    if ((ticks > 0 && ticks > MaxTicks - _ticks) || (ticks < 0 && -ticks > _ticks))
        throw ArgumentOutOfRangeError("value");
    return DateTime(_ticks + ticks);
}
DateTime DateTime::AddSeconds(double seconds) const {
    const double t = std::round(seconds * 1000) * TicksPerMillisecond;
    if (!(std::fabs(t) <= static_cast<double>(MaxTicks))) throw ArgumentOutOfRangeError("value");
    return AddTicks(static_cast<std::int64_t>(t));
}
DateTime DateTime::AddDays(double days) const { return AddSeconds(days * 86400); }

std::string DateTime::ToString() const { return ToString("G", Culture::Current()); }
std::string DateTime::ToString(std::string_view format) const { return ToString(format, Culture::Current()); }
std::string DateTime::ToString(std::string_view format, const Culture& culture) const {
    std::string out;
    AppendTo(out, format, culture);
    return out;
}

void DateTime::AppendTo(std::string& out, std::string_view f, const Culture& c) const {
    std::string scratch;
    if (f.empty()) f = "G";
    if (f.size() == 1) {
        f = Standard(f[0], c, scratch);
        if (f.empty()) throw FormatError();
    }
    int year, month, day;
    Split(year, month, day);
    const std::int64_t fraction = _ticks % TicksPerSecond;
    for (std::size_t i = 0; i < f.size();) {
        const char ch = f[i];
        const int n = RunLength(f, i);
        switch (ch) {
            case 'y':
                if (n <= 2)
                    AppendNumber(out, year % 100, n);
                else
                    AppendNumber(out, year, n);
                i += n;
                break;
            case 'M':
                if (n <= 2)
                    AppendNumber(out, month, n);
                else
                    out += n == 3 ? c.AbbreviatedMonthNames[month - 1] : c.MonthNames[month - 1];
                i += n;
                break;
            case 'd':
                if (n <= 2)
                    AppendNumber(out, day, n);
                else
                    out += n == 3 ? c.AbbreviatedDayNames[DayOfWeek()] : c.DayNames[DayOfWeek()];
                i += n;
                break;
            case 'H': AppendNumber(out, Hour(), n > 2 ? 2 : n), i += n; break;
            case 'h': AppendNumber(out, (Hour() + 11) % 12 + 1, n > 2 ? 2 : n), i += n; break;
            case 'm': AppendNumber(out, Minute(), n > 2 ? 2 : n), i += n; break;
            case 's': AppendNumber(out, Second(), n > 2 ? 2 : n), i += n; break;
            case 'f':
            case 'F': {
                if (n > 7) throw FormatError();
                std::int64_t scaled = fraction;
                for (int k = n; k < 7; ++k) scaled /= 10;
                std::string digits;
                AppendNumber(digits, scaled, n);
                if (ch == 'F') {
                    while (!digits.empty() && digits.back() == '0') digits.pop_back();
                    if (digits.empty() && !out.empty() && out.back() == '.') out.pop_back();
                }
                out += digits;
                i += n;
                break;
            }
            case 't': {
                const std::string& d = Hour() < 12 ? c.AMDesignator : c.PMDesignator;
                if (n == 1) {
                    if (!d.empty()) out += d[0];
                } else {
                    out += d;
                }
                i += n;
                break;
            }
            case ':': out += c.TimeSeparator, ++i; break;
            case '/': out += c.DateSeparator, ++i; break;
            case '\'':
            case '"': {
                const std::size_t close = f.find(ch, i + 1);
                if (close == std::string_view::npos) throw FormatError();
                out.append(f.substr(i + 1, close - i - 1));
                i = close + 1;
                break;
            }
            case '\\':
                if (i + 1 >= f.size()) throw FormatError();
                out += f[i + 1];
                i += 2;
                break;
            case '%':  // "%d": a one-letter custom pattern
                ++i;
                break;
            default: out += ch, ++i; break;
        }
    }
}

namespace {

struct Reader {
    std::string_view s;
    std::size_t i = 0;
    bool Done() const { return i >= s.size(); }
    void SkipSpaces() {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    }
    bool Digits(int& value, int& count, int maxCount = 9) {
        value = 0, count = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9' && count < maxCount)
            value = value * 10 + (s[i++] - '0'), ++count;
        return count > 0;
    }
    bool Take(std::string_view t) {
        if (t.empty() || s.substr(i, t.size()) != t) return false;
        i += t.size();
        return true;
    }
};

bool ReadTime(Reader& r, const Culture& c, std::int64_t& ticks) {
    int h, m, sec = 0, n;
    if (!r.Digits(h, n, 2)) return false;
    if (!r.Take(c.TimeSeparator) && !r.Take(":")) return false;
    if (!r.Digits(m, n, 2) || n != 2) return false;
    std::int64_t frac = 0;
    if (r.Take(c.TimeSeparator) || r.Take(":")) {
        if (!r.Digits(sec, n, 2) || n != 2) return false;
        if (r.Take(".") || r.Take(c.DecimalSeparator)) {
            int digits = 0;
            while (!r.Done() && r.s[r.i] >= '0' && r.s[r.i] <= '9') {
                if (digits < 7) frac = frac * 10 + (r.s[r.i] - '0'), ++digits;
                ++r.i;
            }
            if (digits == 0) return false;
            for (; digits < 7; ++digits) frac *= 10;
        }
    }
    const std::size_t before = r.i;
    r.SkipSpaces();
    if (!c.AMDesignator.empty() && r.Take(c.AMDesignator)) {
        if (h < 1 || h > 12) return false;
        h %= 12;
    } else if (!c.PMDesignator.empty() && r.Take(c.PMDesignator)) {
        if (h < 1 || h > 12) return false;
        h = h % 12 + 12;
    } else {
        r.i = before;
    }
    if (h > 23 || m > 59 || sec > 59) return false;
    ticks = h * DateTime::TicksPerHour + m * DateTime::TicksPerMinute + sec * DateTime::TicksPerSecond + frac;
    return true;
}

// The order of day, month and year in the culture's short date pattern: 'M', 'd' or 'y' each.
std::string FieldOrder(const Culture& c) {
    std::string order;
    for (char ch : c.ShortDatePattern) {
        if ((ch == 'M' || ch == 'd' || ch == 'y') && order.find(ch) == std::string::npos) order += ch;
    }
    return order.size() == 3 ? order : "Mdy";
}

}  // namespace

bool DateTime::TryParse(std::string_view text, const Culture& c, DateTime& result) {
    Reader r{text};
    r.SkipSpaces();
    const std::size_t start = r.i;
    int v[3], digits[3], n;
    bool haveDate = false;
    if (r.Digits(v[0], digits[0])) {
        std::string_view sep;
        for (std::string_view cand :
             {std::string_view(c.DateSeparator), std::string_view("/"), std::string_view("-"), std::string_view(".")}) {
            if (!cand.empty() && r.s.substr(r.i, cand.size()) == cand) {
                sep = cand;
                break;
            }
        }
        if (!sep.empty()) {
            r.Take(sep);
            if (!r.Digits(v[1], digits[1]) || !r.Take(sep) || !r.Digits(v[2], digits[2])) return false;
            haveDate = true;
        } else {
            r.i = start;
        }
    }
    int year = 1, month = 1, day = 1;
    if (haveDate) {
        if (digits[0] >= 3) {
            year = v[0], month = v[1], day = v[2];
        } else {
            const std::string order = FieldOrder(c);
            for (int k = 0; k < 3; ++k) {
                if (order[k] == 'y')
                    year = digits[k] <= 2 ? 2000 + v[k] : v[k];
                else if (order[k] == 'M')
                    month = v[k];
                else
                    day = v[k];
            }
            (void)n;
        }
        if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
            return false;
    }
    std::int64_t timeTicks = 0;
    const std::size_t afterDate = r.i;
    if (haveDate) {
        if (r.Take("T")) {
            if (!ReadTime(r, c, timeTicks)) return false;
        } else {
            r.SkipSpaces();
            if (!r.Done()) {
                if (!ReadTime(r, c, timeTicks)) return false;
            } else {
                r.i = afterDate;
            }
        }
    } else if (!ReadTime(r, c, timeTicks)) {
        return false;
    }
    r.Take("Z");
    r.SkipSpaces();
    if (!r.Done()) return false;
    const DateTime date = haveDate ? DateTime(year, month, day) : Now().Date();
    result = DateTime(date.Ticks() + timeTicks);
    return true;
}

DateTime DateTime::Parse(std::string_view text) { return Parse(text, Culture::Current()); }

DateTime DateTime::Parse(std::string_view text, const Culture& culture) {
    DateTime result;
    if (!TryParse(text, culture, result)) throw FormatError("String was not recognized as a valid DateTime.");
    return result;
}

}  // namespace Tarvex
