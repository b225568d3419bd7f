#pragma once
// Cultures: the conventions by which numbers and dates are written and read (decimal and group
// separators, signs, the symbols of not-a-number and the infinities, date and time patterns,
// month and day names). Every conversion and every printer of the foundation library follows
// the current culture of the calling thread, never a fixed one.
//
// Threads. Each thread has its own current culture, the invariant culture until the thread
// sets another; `SetCurrent` and `ScopedCulture` change only the calling thread's. A Culture
// is a plain value: the presets are immutable and live for the whole program; a culture of
// the caller's own that is made current must outlive its use.
//
//   Culture::Invariant()     "." decimal, "," groups of 3, dates "MM/dd/yyyy HH:mm:ss"
//   Culture::CommaDecimal()  "de-DE": "," decimal, "." groups of 3, dates "dd.MM.yyyy HH:mm:ss"
//
//   { ScopedCulture german(Culture::CommaDecimal()); ... }   // restored at the end of the scope

#include <array>
#include <string>

namespace Tarvex {

struct Culture {
    std::string Name;  // "" for the invariant culture

    // Numbers.
    std::string DecimalSeparator = ".";
    std::string GroupSeparator = ",";
    int GroupSize = 3;
    std::string NegativeSign = "-";
    std::string PositiveSign = "+";
    std::string PercentSymbol = "%";
    std::string PerMilleSymbol = "\u2030";
    std::string NaNSymbol = "NaN";
    std::string PositiveInfinitySymbol = "Infinity";
    std::string NegativeInfinitySymbol = "-Infinity";
    int NumberDecimalDigits = 2;   // the default precision of "F" and "N"
    int PercentDecimalDigits = 2;  // the default precision of "P"
    bool PercentSpaced = true;     // "P" writes "12.50 %" (true) or "12.50%" (false)

    // Dates and times.
    std::string DateSeparator = "/";
    std::string TimeSeparator = ":";
    std::string ShortDatePattern = "MM/dd/yyyy";
    std::string LongDatePattern = "dddd, dd MMMM yyyy";
    std::string ShortTimePattern = "HH:mm";
    std::string LongTimePattern = "HH:mm:ss";
    std::string MonthDayPattern = "MMMM dd";
    std::string YearMonthPattern = "yyyy MMMM";
    std::string AMDesignator = "AM";
    std::string PMDesignator = "PM";
    std::array<std::string, 12> MonthNames{"January", "February", "March",     "April",   "May",      "June",
                                           "July",    "August",   "September", "October", "November", "December"};
    std::array<std::string, 12> AbbreviatedMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::array<std::string, 7> DayNames{"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    std::array<std::string, 7> AbbreviatedDayNames{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

    static const Culture& Invariant();
    static const Culture& CommaDecimal();

    // The calling thread's current culture.
    static const Culture& Current();
    // Makes `culture` the calling thread's current culture.
    static void SetCurrent(const Culture& culture);
};

// Makes a culture current on this thread for the life of the object, then restores the one
// that was current before.
class ScopedCulture {
public:
    explicit ScopedCulture(const Culture& culture) : _previous(&Culture::Current()) { Culture::SetCurrent(culture); }
    ~ScopedCulture() { Culture::SetCurrent(*_previous); }
    ScopedCulture(const ScopedCulture&) = delete;
    ScopedCulture& operator=(const ScopedCulture&) = delete;

private:
    const Culture* _previous;
};

}  // namespace Tarvex
