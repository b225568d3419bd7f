/*
 * Checks DateTime's calendar fields against its tick count, the range limits of its constructors
 * and additions, and its clock readings. Fields are turned into ticks and read back from a second
 * object built from those ticks alone. Values outside the supported range must throw
 * ArgumentOutOfRangeError.
 */
#include <gtest/gtest.h>

#include "foundation/DateTime.h"
#include "foundation/Errors.h"

using Tarvex::DateTime;

TEST(DateTime, FieldsRoundTripThroughTicks) {
    struct {
        // Weekdays run on from Monday as 1, and days of the year start at 1: 29 February is 31 +
        // 29 = 60.
        int y, mo, d, h, mi, s, ms;
        int dayOfWeek, dayOfYear;
    } cases[] = {
        // clang-format off
        {1, 1, 1, 0, 0, 0, 0, 1, 1},           // a Monday
        {1970, 1, 1, 0, 0, 0, 0, 4, 1},        // a Thursday
        {2000, 2, 29, 12, 30, 15, 250, 2, 60}, // 2000 is a leap year
        {2024, 12, 31, 23, 59, 59, 999, 2, 366},
        {9999, 12, 31, 23, 59, 59, 999, 5, 365},
    };
    // clang-format on
    for (const auto& c : cases) {
        const DateTime t(c.y, c.mo, c.d, c.h, c.mi, c.s, c.ms);
        const DateTime back(t.Ticks());
        EXPECT_EQ(back.Year(), c.y);
        EXPECT_EQ(back.Month(), c.mo);
        EXPECT_EQ(back.Day(), c.d);
        EXPECT_EQ(back.Hour(), c.h);
        EXPECT_EQ(back.Minute(), c.mi);
        EXPECT_EQ(back.Second(), c.s);
        EXPECT_EQ(back.Millisecond(), c.ms);
        EXPECT_EQ(back.DayOfWeek(), c.dayOfWeek) << c.y;
        EXPECT_EQ(back.DayOfYear(), c.dayOfYear) << c.y;
    }
    // The round trip would also pass with a wrong origin or unit. This fixes both: 719162 days
    // from year 1 to 1970, at 864000000000 ticks a day.
    EXPECT_EQ(DateTime(1970, 1, 1).Ticks(), 621355968000000000LL);
}

TEST(DateTime, RefusesFieldsOutsideTheirRange) {
    EXPECT_THROW(DateTime(1900, 2, 29), Tarvex::ArgumentOutOfRangeError);  // 1900 is no leap year
    EXPECT_THROW(DateTime(2024, 13, 1), Tarvex::ArgumentOutOfRangeError);
    EXPECT_THROW(DateTime(0, 1, 1), Tarvex::ArgumentOutOfRangeError);
    EXPECT_THROW(DateTime(2024, 1, 1, 24), Tarvex::ArgumentOutOfRangeError);
    EXPECT_THROW(DateTime(-1), Tarvex::ArgumentOutOfRangeError);
    // The last day itself is valid; it is the addition that leaves the range.
    EXPECT_THROW(DateTime(9999, 12, 31).AddDays(1), Tarvex::ArgumentOutOfRangeError);
    EXPECT_EQ(DateTime(2024, 2, 28).AddDays(1), DateTime(2024, 2, 29));
    EXPECT_EQ(DateTime(2024, 1, 1).AddSeconds(90).Minute(), 1);
    EXPECT_LT(DateTime(2024, 1, 1), DateTime(2024, 1, 2));
}

TEST(DateTime, NowLiesBetweenTwoReadingsOfTheUniversalClock) {
    const DateTime before = DateTime::UtcNow();
    const DateTime now = DateTime::UtcNow();
    // Two readings may fall on the same tick, so equality is allowed.
    EXPECT_LE(before, now);
    EXPECT_GE(now.Year(), 2024);
    // Time zones lie on both sides of universal time, hence the absolute value.
    EXPECT_LE(std::llabs(DateTime::Now().Ticks() - now.Ticks()), 14 * DateTime::TicksPerHour);
}
