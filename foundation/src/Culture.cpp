#include "foundation/Culture.h"

namespace Tarvex {

namespace {
thread_local const Culture* current = nullptr;

Culture MakeCommaDecimal() {
    Culture c;
    c.Name = "de-DE";
    c.DecimalSeparator = ",";
    c.GroupSeparator = ".";
    c.DateSeparator = ".";
    c.ShortDatePattern = "dd.MM.yyyy";
    c.LongDatePattern = "dddd, d. MMMM yyyy";
    c.MonthDayPattern = "d. MMMM";
    c.YearMonthPattern = "MMMM yyyy";
    c.AMDesignator = "";
    c.PMDesignator = "";
    c.MonthNames = {"Januar", "Februar", "März",      "April",   "Mai",      "Juni",
                    "Juli",   "August",  "September", "Oktober", "November", "Dezember"};
    c.AbbreviatedMonthNames = {"Jan", "Feb", "Mär", "Apr", "Mai", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
    c.DayNames = {"Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"};
    c.AbbreviatedDayNames = {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"};
    return c;
}
}  // namespace

const Culture& Culture::Invariant() {
    static const Culture invariant;
    return invariant;
}

const Culture& Culture::CommaDecimal() {
    static const Culture comma = MakeCommaDecimal();
    return comma;
}

const Culture& Culture::Current() { return current ? *current : Invariant(); }

void Culture::SetCurrent(const Culture& culture) { current = &culture; }

}  // namespace Tarvex
