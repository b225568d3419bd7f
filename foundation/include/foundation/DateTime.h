#pragma once
// A date and time of day, from 0001-01-01 00:00:00 to 9999-12-31 23:59:59.9999999, counted in
// ticks of 100 ns. No time zone: `Now()` is local time, `UtcNow()` universal time.
//
// Text. `ToString(format)` takes a standard pattern of one letter or a custom pattern:
//   d  short date (culture)        D  long date           t  short time     T  long time
//   f  long date + short time      F  long date + long time
//   g  short date + short time     G  short date + long time (the default text form)
//   M  month and day   Y  year and month   s  "yyyy-MM-ddTHH:mm:ss"   u  "yyyy-MM-dd HH:mm:ssZ"
//   o  "yyyy-MM-ddTHH:mm:ss.fffffff"       R  "ddd, dd MMM yyyy HH:mm:ss GMT"
// Custom patterns: yyyy yy y  MMMM MMM MM M  dddd ddd dd d  HH H hh h  mm m  ss s
// f..fffffff (fractions) F..FFFFFFF (fractions, trailing zeros dropped)  tt t (AM/PM)
// ":" and "/" (the culture's separators), 'quoted' and "quoted" text, \c for one character;
// any other character stands for itself. So "yyyyMMddHHmmss" gives "20240102030405".
// A pattern that is malformed (an unclosed quote, a lone trailing '\') is a FormatError.
//
// `Parse` reads the culture's date forms: day, month and year in the culture's order (a
// four-digit first field means year-month-day), separated by the date separator, '/', '-' or
// '.', optionally followed by a time "H:mm[:ss[.fffffff]]" with an optional AM/PM designator,
// separated from the date by spaces or 'T'; or a time alone (today's date). White space
// around is allowed; anything else is a FormatError.
//
// A plain value: any thread.

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/Culture.h"

namespace Tarvex {

class DateTime {
public:
    static constexpr std::int64_t TicksPerMillisecond = 10'000;
    static constexpr std::int64_t TicksPerSecond = 10'000'000;
    static constexpr std::int64_t TicksPerMinute = 60 * TicksPerSecond;
    static constexpr std::int64_t TicksPerHour = 60 * TicksPerMinute;
    static constexpr std::int64_t TicksPerDay = 24 * TicksPerHour;
    static constexpr std::int64_t MaxTicks = 3'652'059 * TicksPerDay - 1;

    // 0001-01-01 00:00:00.
    constexpr DateTime() = default;
    // ArgumentOutOfRangeError outside 0..MaxTicks.
    explicit DateTime(std::int64_t ticks);
    // ArgumentOutOfRangeError for a field outside its range (a day past the month's end too).
    DateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int millisecond = 0);

    static DateTime Now();
    static DateTime UtcNow();
    static bool IsLeapYear(int year);
    static int DaysInMonth(int year, int month);

    std::int64_t Ticks() const { return _ticks; }
    int Year() const;
    int Month() const;
    int Day() const;
    int Hour() const { return static_cast<int>(_ticks / TicksPerHour % 24); }
    int Minute() const { return static_cast<int>(_ticks / TicksPerMinute % 60); }
    int Second() const { return static_cast<int>(_ticks / TicksPerSecond % 60); }
    int Millisecond() const { return static_cast<int>(_ticks / TicksPerMillisecond % 1000); }
    int DayOfWeek() const { return static_cast<int>((_ticks / TicksPerDay + 1) % 7); }  // 0 is Sunday
    int DayOfYear() const;
    DateTime Date() const { return DateTime(_ticks - _ticks % TicksPerDay); }

    // ArgumentOutOfRangeError when the result leaves the range.
    DateTime AddTicks(std::int64_t ticks) const;
    DateTime AddSeconds(double seconds) const;
    DateTime AddDays(double days) const;

    // The default text form ("G" in the current culture).
    std::string ToString() const;
    std::string ToString(std::string_view format) const;
    std::string ToString(std::string_view format, const Culture& culture) const;
    void AppendTo(std::string& out, std::string_view format, const Culture& culture) const;

    static DateTime Parse(std::string_view text);
    static DateTime Parse(std::string_view text, const Culture& culture);
    static bool TryParse(std::string_view text, const Culture& culture, DateTime& result);

    friend constexpr auto operator<=>(const DateTime&, const DateTime&) = default;

private:
    void Split(int& year, int& month, int& day) const;
    std::int64_t _ticks = 0;
};

}  // namespace Tarvex
