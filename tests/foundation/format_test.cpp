/*
 * Pins down the text that composite formatting produces for numbers, enums, strings, optionals and
 * dates. Number tests are tables of Case rows: each row carries a culture, a format and a small
 * function that supplies one typed value, and a loop compares the result with the expected text.
 * Other tests cover alignment and braces, rejected formats, date patterns, and the thread's
 * current culture, which applies when a call names none.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "foundation/Format.h"

using namespace Tarvex;

namespace {
// The gap between 1 and 4 leaves values without a name, which the test for a bare number needs.
enum class Colour { Red, Green, Blue = 4 };
}  // namespace

// Supplies the names that Format prints for Colour. It stands outside the unnamed namespace, which
// does not enclose Tarvex and so could not hold the specialisation, and it has to come before the
// first use of EnumMembers<Colour>.
template <>
struct Tarvex::EnumMembers<Colour> {
    static constexpr std::pair<Colour, std::string_view> Members[] = {
        {Colour::Red, "Red"}, {Colour::Green, "Green"}, {Colour::Blue, "Blue"}};
};

namespace {

const Culture& Inv = Culture::Invariant();
const Culture& De = Culture::CommaDecimal();

struct Case {
    const Culture* culture;
    std::string format;
    // A plain function pointer gives all rows one type, while the value inside keeps its own:
    // float, double, int8_t and so on.
    std::string (*run)(const Culture&, const std::string&);
    std::string expected;
};

// The unary plus turns the lambda into a function pointer. That works only without captures, so
// the value has to be an expression that needs no local variable.
#define ONE(value) +[](const Culture& c, const std::string& f) { return Format(c, f, value); }

TEST(CompositeFormat, NumbersByFormatAndCulture) {
    // The argument's type shapes the text. 1/3 prints with the digits its own precision needs, 16
    // as a double and 8 as a float; -1 in X is FFFFFFFF as an int but FF as an int8_t. Rounding
    // may add a group: 999.96 with N1 becomes 1,000.0. In a custom format each trailing comma
    // divides by a thousand, so "#,," turns 1234567890 into 1234.56789 and prints 1235.
    const Case cases[] = {
        {&Inv, "{0}", ONE(1.5), "1.5"},
        {&De, "{0}", ONE(1.5), "1,5"},
        {&Inv, "{0}", ONE(-3), "-3"},
        {&Inv, "{0}", ONE(1.0 / 3), "0.3333333333333333"},
        {&Inv, "{0}", ONE(1.0f / 3), "0.33333334"},
        {&Inv, "{0}", ONE(1e15), "1E+15"},
        {&Inv, "{0}", ONE(1e14), "100000000000000"},
        {&Inv, "{0}", ONE(0.0001), "0.0001"},
        {&Inv, "{0}", ONE(0.00001), "1E-05"},
        {&Inv, "{0}", ONE(1e7f), "1E+07"},
        {&Inv, "{0}", ONE(16777216.0f), "16777216"},
        {&Inv, "{0}", ONE(std::numeric_limits<double>::max()), "1.7976931348623157E+308"},
        {&Inv, "{0}", ONE(-0.0), "-0"},
        {&Inv, "{0}", ONE(std::nan("")), "NaN"},
        {&Inv, "{0:F2}", ONE(-HUGE_VAL), "-Infinity"},
        {&Inv, "{0:F2}", ONE(3.14159), "3.14"},
        {&De, "{0:F2}", ONE(3.14159), "3,14"},
        {&Inv, "{0:F2}", ONE(0.125), "0.13"},  // an exact half goes away from zero
        {&Inv, "{0:F2}", ONE(1.005), "1.00"},  // 1.005 is a little below the half
        {&Inv, "{0:F0}", ONE(2.5), "3"},
        {&Inv, "{0:F0}", ONE(-2.5), "-3"},
        {&Inv, "{0:F2}", ONE(-0.001), "-0.00"},
        {&Inv, "{0:F}", ONE(7), "7.00"},
        {&Inv, "{0:F3}", ONE(1e20), "100000000000000000000.000"},
        {&Inv, "{0:N0}", ONE(1234567), "1,234,567"},
        {&De, "{0:N0}", ONE(1234567), "1.234.567"},
        {&Inv, "{0:N2}", ONE(1234.5), "1,234.50"},
        {&De, "{0:N2}", ONE(-1234.5), "-1.234,50"},
        {&Inv, "{0:N1}", ONE(999.96), "1,000.0"},
        {&Inv, "{0:D3}", ONE(7), "007"},
        {&Inv, "{0:D3}", ONE(-7), "-007"},
        {&Inv, "{0:D}", ONE(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
        {&Inv, "{0:X}", ONE(255), "FF"},
        {&Inv, "{0:x4}", ONE(255), "00ff"},
        {&Inv, "{0:X}", ONE(-1), "FFFFFFFF"},
        {&Inv, "{0:X}", ONE(std::int8_t(-1)), "FF"},
        {&Inv, "{0:E2}", ONE(1234.5678), "1.23E+003"},
        {&De, "{0:e2}", ONE(1234.5678), "1,23e+003"},
        {&Inv, "{0:E}", ONE(0.0), "0.000000E+000"},
        {&Inv, "{0:E1}", ONE(-0.00012), "-1.2E-004"},
        {&Inv, "{0:E2}", ONE(12345), "1.23E+004"},
        {&Inv, "{0:G}", ONE(2.5), "2.5"},
        {&Inv, "{0:G3}", ONE(12345), "1.23E+04"},
        {&Inv, "{0:G6}", ONE(1234.5), "1234.5"},
        {&Inv, "{0:G2}", ONE(0.000123), "0.00012"},
        {&Inv, "{0:P}", ONE(0.5), "50.00 %"},
        {&De, "{0:P1}", ONE(0.1234), "12,3 %"},
        {&Inv, "{0:P0}", ONE(3), "300 %"},
        {&Inv, "{0:R}", ONE(0.1), "0.1"},
        {&Inv, "{0:0.00}", ONE(1.005), "1.01"},  // custom formats round 15 digits first
        {&Inv, "{0:#,##0.00}", ONE(1234567.891), "1,234,567.89"},
        {&De, "{0:#,##0.00}", ONE(1234567.891), "1.234.567,89"},
        {&Inv, "{0:0.##}", ONE(1.5), "1.5"},
        {&Inv, "{0:0.##}", ONE(2), "2"},
        {&Inv, "{0:#.00}", ONE(0.5), ".50"},
        {&Inv, "{0:#}", ONE(0), ""},
        {&Inv, "{0:00}", ONE(5), "05"},
        {&Inv, "{0:000}", ONE(-5), "-005"},
        {&Inv, "{0:0%}", ONE(0.25), "25%"},
        {&Inv, "{0:#,,}", ONE(1234567890), "1235"},
        {&Inv, "{0:0.00;(0.00);zero}", ONE(-1.5), "(1.50)"},
        {&Inv, "{0:0.00;(0.00);zero}", ONE(0), "zero"},
        {&Inv, "{0:0.0E+00}", ONE(12345), "1.2E+04"},
        {&Inv, "{0:0.0e0}", ONE(0.00012), "1.2e-4"},
        {&Inv, "{0:'n='0}", ONE(5), "n=5"},
        {&Inv, "{0:\\#0}", ONE(5), "#5"},
        {&Inv, "{0:(###) ###-####}", ONE(5551234567LL), "(555) 123-4567"},
        {&Inv, "{0:0.00}", ONE(std::nan("")), "NaN"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.run(*c.culture, c.format), c.expected) << c.format << " in \"" << c.culture->Name << "\"";
    }
}

TEST(CompositeFormat, CustomSectionsAreChosenByTheRoundedValue) {
    // The sign picks a section, that section's scaling and rounding are applied, and a result of
    // zero moves to the zero section. With "0,;(0,);zero", 499 scales to 0.499, rounds to 0 and
    // prints "zero"; -500 scales to -0.5, rounds away from zero and prints "(1)".
    const Case cases[] = {
        // Three sections: a value that rounds to zero in its section takes the zero section.
        {&Inv, "{0:0.0;(0.0);zero}", ONE(0.01), "zero"},
        {&Inv, "{0:0.0;(0.0);zero}", ONE(-0.01), "zero"},
        {&Inv, "{0:0.0;(0.0);zero}", ONE(0.05), "0.1"},
        {&Inv, "{0:0.0;(0.0);zero}", ONE(-0.05), "(0.1)"},
        {&Inv, "{0:#;(#);zero}", ONE(0.4), "zero"},
        {&Inv, "{0:#;(#);zero}", ONE(-0.4), "zero"},
        {&Inv, "{0:0;(0);zero}", ONE(-0.0), "zero"},
        {&Inv, "{0:0;(0);zero}", ONE(0.0f), "zero"},
        {&Inv, "{0:0;(0);zero}", ONE(0), "zero"},
        {&Inv, "{0:0,;(0,);zero}", ONE(499), "zero"},
        {&Inv, "{0:0,;(0,);zero}", ONE(-500), "(1)"},
        // The rounding is that of the section that would print the value.
        {&Inv, "{0:0.00;(0);zero}", ONE(-0.4), "zero"},
        {&Inv, "{0:0;(0.00);zero}", ONE(-0.4), "(0.40)"},
        {&Inv, "{0:0.00;(0);zero}", ONE(0.004), "zero"},
        {&Inv, "{0:0.00;(0);zero}", ONE(0.005), "0.01"},
        // A zero section of placeholders prints the zero through them.
        {&Inv, "{0:0.0;(0.0);0.00}", ONE(0.01), "0.00"},
        // An empty negative section leaves negatives to the first one, sign and all.
        {&Inv, "{0:0.0;;zero}", ONE(-1.25), "-1.3"},
        {&Inv, "{0:0.0;;zero}", ONE(-0.01), "zero"},
        // Two sections: a negative that rounds to zero takes the first, without its sign.
        {&Inv, "{0:0,;(0,)}", ONE(-5), "0"},
        {&Inv, "{0:0.0;(0.0)}", ONE(-0.01), "0.0"},
        {&Inv, "{0:0.0;(0.0)}", ONE(-0.0), "0.0"},
        {&Inv, "{0:0.0;(0.0)}", ONE(-0.06), "(0.1)"},
        {&Inv, "{0:0,;(0,)}", ONE(-500), "(1)"},
        // One section: a rounded zero prints as zero, a negative one without its sign.
        {&Inv, "{0:0.0}", ONE(-0.01), "0.0"},
        {&Inv, "{0:#}", ONE(0.4), ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.run(*c.culture, c.format), c.expected) << c.format;
    }
}

TEST(CompositeFormat, FloatGeneralPrecisionRoundsAnExactHalfAwayFromZero) {
    // Most of these values are exact in binary, so the dropped part is a true half and not a near
    // miss. Rounding can also change the layout: 9.5 to one digit is 10, whose exponent 1 reaches
    // the precision 1, so it prints as 1E+01.
    const Case cases[] = {
        {&Inv, "{0:G2}", ONE(0.125f), "0.13"},   {&Inv, "{0:G2}", ONE(0.125), "0.13"},
        {&Inv, "{0:G1}", ONE(2.5f), "3"},        {&Inv, "{0:G1}", ONE(-2.5f), "-3"},
        {&Inv, "{0:G1}", ONE(0.5f), "0.5"},      {&Inv, "{0:G3}", ONE(1.125f), "1.13"},
        {&Inv, "{0:G3}", ONE(-1.125f), "-1.13"}, {&Inv, "{0:G2}", ONE(0.375f), "0.38"},
        {&Inv, "{0:G1}", ONE(9.5f), "1E+01"},    {&Inv, "{0:G4}", ONE(1048.5f), "1049"},
        {&Inv, "{0:G3}", ONE(1.005f), "1"},  // the float is below the half
        {&Inv, "{0:g2}", ONE(0.0625f), "0.063"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.run(*c.culture, c.format), c.expected) << c.format;
    }
}

TEST(CompositeFormat, PlaceholdersAlignmentAndBraces) {
    const std::optional<int> none;
    EXPECT_EQ(Format(Inv, "{0,-5}|", "ab"), "ab   |");
    // A positive width pads on the left, a negative one on the right. The width is a minimum, so
    // "long" in a width of 2 is not cut.
    EXPECT_EQ(Format(Inv, "{0,5}|", 42), "   42|");
    EXPECT_EQ(Format(Inv, "{0,3}|", "中文"), " 中文|");  // width counts UTF-16 units
    EXPECT_EQ(Format(Inv, "{0,2}", "long"), "long");
    // An empty optional prints as no text but is still padded to its width.
    EXPECT_EQ(Format(Inv, "[{0,3}]", none), "[   ]");
    // Doubled braces are literal, so the outer pairs print as single braces around the
    // placeholder's value.
    EXPECT_EQ(Format(Inv, "{{{0}}}", 1), "{1}");
    EXPECT_EQ(Format(Inv, "{{0}}"), "{0}");
    EXPECT_EQ(Format(Inv, "{1}-{0}-{1}", "a", "b"), "b-a-b");
    // A string has no use for a number format and passes through unchanged instead of raising an
    // error.
    EXPECT_EQ(Format(Inv, "{0:F2}", std::string("text")), "text");
    EXPECT_EQ(Format(Inv, "{0} {1}", true, Colour::Blue), "True Blue");
    // D and X print an enum's number, and X fills the full width of the 32-bit underlying type: 4
    // becomes 00000004.
    EXPECT_EQ(Format(Inv, "{0:D}|{0:X}", Colour::Blue), "4|00000004");
    // 7 has no entry in Members, so the number stands in for the name.
    EXPECT_EQ(Format(Inv, "{0}", static_cast<Colour>(7)), "7");
    EXPECT_EQ(Format(Inv, "{0}", std::optional<double>(2.5)), "2.5");
    EXPECT_EQ(Format(Inv, "{0 , -3 :D2}|", 5), "05 |");
}

TEST(CompositeFormat, BadFormatsAreFormatErrors) {
    // Each entry fails for the double 1.5. Some are broken in syntax; "{1}" and "{-1}" name no
    // argument, D and X take integers only, and F1001 asks for more precision than is accepted.
    const char* bad[] = {"{1}",  "{0",  "}",     "{",     "{a}",   "{0,}",  "{0:F2",     "{0,x}",
                         "{-1}", "a}b", "{0:{}", "{0:Q}", "{0:D}", "{0:X}", "{0:F1001}", "{0:'open}"};
    for (const char* f : bad) EXPECT_THROW(Format(Inv, f, 1.5), FormatError) << f;
    EXPECT_THROW(Format(Inv, "{0:Z}", Colour::Red), FormatError);
    // An index without any argument is an error too, not empty text.
    EXPECT_THROW(Format(Inv, "{0}"), FormatError);
}

TEST(CompositeFormat, DatesByPatternAndCulture) {
    // The 60 milliseconds tell the fraction letters apart: fff keeps all places and gives 060, FFF
    // drops trailing zeros and gives 06. A slash in a pattern stands for the culture's date
    // separator, so yyyy/MM/dd prints dots in the comma-decimal culture.
    const DateTime t(2024, 1, 2, 15, 4, 5, 60);
    struct {
        const Culture* culture;
        const char* format;
        const char* expected;
    } cases[] = {
        {&Inv, "{0}", "01/02/2024 15:04:05"},
        {&De, "{0}", "02.01.2024 15:04:05"},
        {&Inv, "{0:yyyyMMddHHmmss}", "20240102150405"},
        {&Inv, "{0:d}", "01/02/2024"},
        {&Inv, "{0:s}", "2024-01-02T15:04:05"},
        {&Inv, "{0:o}", "2024-01-02T15:04:05.0600000"},
        {&Inv, "{0:dddd, MMMM d}", "Tuesday, January 2"},
        {&De, "{0:dddd, d. MMMM}", "Dienstag, 2. Januar"},
        {&Inv, "{0:hh:mm tt}", "03:04 PM"},
        {&Inv, "{0:yy/M/d H:m:s.fff}", "24/1/2 15:4:5.060"},
        {&De, "{0:yyyy/MM/dd}", "2024.01.02"},
        {&Inv, "{0:HH:mm:ss.FFF}", "15:04:05.06"},
        {&Inv, "{0:'at' HH\\h}", "at 15h"},
    };
    for (const auto& c : cases) EXPECT_EQ(Format(*c.culture, c.format, t), c.expected) << c.format;
    EXPECT_THROW(Format(Inv, "{0:Q}", t), FormatError);
    EXPECT_THROW(Format(Inv, "{0:'x}", t), FormatError);
}

TEST(CompositeFormat, FollowsTheThreadsCurrentCulture) {
    EXPECT_EQ(Format("{0}", 1.5), "1.5");
    {
        // Changes the culture only until the block ends; the last check, after it, relies on the
        // earlier one being restored.
        ScopedCulture german(De);
        EXPECT_EQ(Format("{0:N1}", 1234.56), "1.234,6");
        EXPECT_EQ(ToText(0.5), "0,5");
    }
    EXPECT_EQ(ToText(0.5), "0.5");
}

}  // namespace
