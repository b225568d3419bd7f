/*
 * Pins down how ConvertValue and ToText turn values into other types, and which error each refused
 * conversion throws. Conversions from text run through tables of cases that Check evaluates, each
 * with its culture and its expected value or failure. Conversions between other kinds are asserted
 * directly. Malformed text gives FormatError, a number outside the target's range OverflowError,
 * and a pair of kinds with no conversion InvalidCastError.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Convert.h"

using namespace Tarvex;

namespace {
enum class Colour { Red, Green };
struct Point {
    int x = 0;
    bool operator==(const Point&) const = default;
};
}  // namespace

// A specialization has to stand in a namespace that encloses the template, so the unnamed
// namespace is closed around it. It also has to come before the first conversion of a Colour,
// which would otherwise use the general template.
template <>
struct Tarvex::EnumMembers<Colour> {
    static constexpr std::pair<Colour, std::string_view> Members[] = {{Colour::Red, "Red"}, {Colour::Green, "Green"}};
};

namespace {

const Culture& Inv = Culture::Invariant();
const Culture& De = Culture::CommaDecimal();

enum class Fails { No, Format, Overflow, InvalidCast };

// One row of a table. `value` is ignored when `fails` is not No, so failing rows hold a
// placeholder there, and `culture` must not be null because Check dereferences it.
template <class T>
struct FromTextCase {
    const char* text;
    const Culture* culture;
    T value;
    Fails fails = Fails::No;
};

template <class T>
void Check(const std::vector<FromTextCase<T>>& cases) {
    for (const auto& c : cases) {
        // Kept in a lambda so that the conversion runs inside the EXPECT macros, where a throw is
        // caught and compared. The std::string makes the source text rather than a character
        // pointer.
        auto run = [&] { return ConvertValue<T>(std::string(c.text), *c.culture); };
        switch (c.fails) {
            case Fails::No:
                // NaN is not equal to itself, so EXPECT_EQ would fail on a correct result. The `if
                // constexpr` keeps std::isnan from being compiled for strings, dates and other
                // types it does not accept.
                if constexpr (std::is_floating_point_v<T>) {
                    if (std::isnan(c.value)) {
                        EXPECT_TRUE(std::isnan(run())) << c.text;
                        break;
                    }
                }
                EXPECT_EQ(run(), c.value) << '"' << c.text << '"';
                break;
            case Fails::Format: EXPECT_THROW(run(), FormatError) << '"' << c.text << '"'; break;
            case Fails::Overflow: EXPECT_THROW(run(), OverflowError) << '"' << c.text << '"'; break;
            case Fails::InvalidCast: EXPECT_THROW(run(), InvalidCastError) << '"' << c.text << '"'; break;
        }
    }
}

TEST(ValueConversion, TextToIntegers) {
    // Well-formed digits that do not fit are Overflow, however long, while anything that is not a
    // plain signed integer is Format. Blanks around the number are accepted but not inside it, and
    // group separators are refused here although floating-point text allows them.
    Check<int>({{"42", &Inv, 42},
                {" 42 ", &Inv, 42},
                {"+42", &Inv, 42},
                {"-42", &Inv, -42},
                {"-2147483648", &Inv, std::numeric_limits<int>::min()},
                {"2147483648", &Inv, 0, Fails::Overflow},
                {"99999999999999999999999", &Inv, 0, Fails::Overflow},
                {"4 2", &Inv, 0, Fails::Format},
                {"", &Inv, 0, Fails::Format},
                {"-", &Inv, 0, Fails::Format},
                {"1.5", &Inv, 0, Fails::Format},
                {"1,000", &Inv, 0, Fails::Format},
                {"0x10", &Inv, 0, Fails::Format}});
    // A minus sign is not malformed for an unsigned target: "-0" is 0, and "-1" is out of range
    // rather than a format error.
    Check<std::uint32_t>({{"-0", &Inv, 0}, {"-1", &Inv, 0, Fails::Overflow}, {"4294967295", &Inv, 4294967295u}});
    Check<std::int64_t>({{"-9223372036854775808", &Inv, std::numeric_limits<std::int64_t>::min()},
                         {"9223372036854775808", &Inv, 0, Fails::Overflow}});
    Check<std::uint8_t>({{"255", &Inv, 255}, {"256", &Inv, 0, Fails::Overflow}});
}

TEST(ValueConversion, TextToFloatingPointInTheCulture) {
    // Unlike integers, a floating-point value too large for its type becomes infinity instead of
    // throwing, as "1e400" shows. A group separator needs a digit before it, so ",5" fails in the
    // invariant culture while ".5" is 0.5.
    Check<double>({{"1.5", &Inv, 1.5},
                   {"1,5", &De, 1.5},
                   {"1.5", &De, 15},  // "." groups digits there
                   {"1,234.5", &Inv, 1234.5},
                   {"1.234,5", &De, 1234.5},
                   {" 7 ", &Inv, 7},
                   {"1e3", &Inv, 1000},
                   {"-1.5E-2", &Inv, -0.015},
                   {".5", &Inv, 0.5},
                   {"NaN", &Inv, std::nan("")},
                   {"-infinity", &Inv, -HUGE_VAL},
                   {"1e400", &Inv, HUGE_VAL},
                   {"abc", &Inv, 0, Fails::Format},
                   {"1.2.3", &Inv, 0, Fails::Format},
                   {"1e", &Inv, 0, Fails::Format},
                   {",5", &Inv, 0, Fails::Format},
                   {"", &Inv, 0, Fails::Format}});
    // 1e39 lies above the largest float, about 3.4e38, but would fit a double.
    Check<float>({{"0.1", &Inv, 0.1f}, {"1e39", &Inv, HUGE_VALF}});
}

TEST(ValueConversion, TextToBooleansCharactersAndDates) {
    // Case and surrounding blanks are ignored, but only the two words count: "1" is refused as
    // text although the number 1 converts to true.
    Check<bool>({{"True", &Inv, true},
                 {" false ", &Inv, false},
                 {"TRUE", &Inv, true},
                 {"yes", &Inv, false, Fails::Format},
                 {"1", &Inv, false, Fails::Format}});
    // The length is counted in characters, not bytes: "中" takes three bytes in UTF-8 and still
    // makes one char16_t.
    Check<char16_t>(
        {{"a", &Inv, u'a'}, {"中", &Inv, u'中'}, {"ab", &Inv, 0, Fails::Format}, {"", &Inv, 0, Fails::Format}});
    // The culture sets the order of day and month, and year-first text is read as well.
    // "13/01/2024" has no month 13 in the invariant order and is not retried with the day first.
    Check<DateTime>({{"01/02/2024 03:04:05", &Inv, DateTime(2024, 1, 2, 3, 4, 5)},
                     {"02.01.2024", &De, DateTime(2024, 1, 2)},
                     {"2024-01-02T03:04:05", &Inv, DateTime(2024, 1, 2, 3, 4, 5)},
                     {" 2024/1/2 3:04 PM ", &Inv, DateTime(2024, 1, 2, 15, 4, 0)},
                     {"13/01/2024", &Inv, DateTime(), Fails::Format},
                     {"02/30/2024", &Inv, DateTime(), Fails::Format},
                     {"2024-01-02 25:00", &Inv, DateTime(), Fails::Format},
                     {"soon", &Inv, DateTime(), Fails::Format}});
    // Text to text is passed through whole: blanks are not trimmed, and empty text is valid here.
    Check<std::string>({{" 7 ", &Inv, " 7 "}, {"", &Inv, ""}});
}

TEST(ValueConversion, BetweenNumbersRoundsHalfToEvenAndChecksRange) {
    // A tie goes to the even neighbour, so 2.5 gives 2 and 3.5 gives 4, while 2.6 simply goes to
    // the nearest, 3.
    EXPECT_EQ(ConvertValue<int>(2.5), 2);
    EXPECT_EQ(ConvertValue<int>(3.5), 4);
    EXPECT_EQ(ConvertValue<int>(-2.5), -2);
    EXPECT_EQ(ConvertValue<int>(2.6), 3);
    // This double is exactly -2^63, the smallest 64-bit value. Its positive twin, 2^63, is one
    // past the largest, so the range check must not compare against a maximum that was itself
    // rounded up to a double.
    EXPECT_EQ(ConvertValue<std::int64_t>(-9.2233720368547758e18), std::numeric_limits<std::int64_t>::min());
    EXPECT_THROW(ConvertValue<std::int64_t>(9.2233720368547758e18), OverflowError);
    EXPECT_THROW(ConvertValue<int>(std::nan("")), OverflowError);
    EXPECT_THROW(ConvertValue<int>(3e9), OverflowError);
    EXPECT_THROW(ConvertValue<std::uint8_t>(300), OverflowError);
    EXPECT_THROW(ConvertValue<std::uint32_t>(-1), OverflowError);
    // Going through a double would round 2^64 - 1 up to 2^64, and a signed 64-bit step could not
    // hold it.
    EXPECT_EQ(ConvertValue<std::uint64_t>(std::numeric_limits<std::uint64_t>::max()),
              std::numeric_limits<std::uint64_t>::max());
    // Losing precision is not an error; only leaving the range is.
    EXPECT_EQ(ConvertValue<float>(0.1), 0.1f);
    EXPECT_EQ(ConvertValue<int>(true), 1);
    EXPECT_EQ(ConvertValue<double>(false), 0.0);
    EXPECT_FALSE(ConvertValue<bool>(0.0));
    EXPECT_TRUE(ConvertValue<bool>(-3));
    EXPECT_EQ(ConvertValue<int>(Colour::Green), 1);
}

TEST(ValueConversion, CharactersDatesEnumerationsAndOtherKinds) {
    // Characters convert to and from integers by code, and 70000 is refused because a char16_t
    // ends at 65535. Floating-point and boolean targets are refused outright.
    EXPECT_EQ(ConvertValue<int>(u'A'), 65);
    EXPECT_EQ(ConvertValue<char16_t>(66), u'B');
    EXPECT_THROW(ConvertValue<char16_t>(70000), OverflowError);
    EXPECT_THROW(ConvertValue<double>(u'A'), InvalidCastError);
    EXPECT_THROW(ConvertValue<bool>(u'A'), InvalidCastError);
    EXPECT_EQ(ConvertValue<std::string>(u'中'), "中");

    const DateTime t(2024, 1, 2);
    EXPECT_EQ(ConvertValue<std::string>(t, De), "02.01.2024 00:00:00");
    EXPECT_THROW(ConvertValue<std::int64_t>(t), InvalidCastError);
    EXPECT_THROW(ConvertValue<DateTime>(5), InvalidCastError);

    EXPECT_EQ(ConvertValue<std::string>(Colour::Red), "Red");
    // A value already of the target type is returned as it is, which is the only way shown here to
    // obtain an enumeration. Neither its number nor its name converts back.
    EXPECT_EQ(ConvertValue<Colour>(Colour::Red), Colour::Red);
    EXPECT_THROW(ConvertValue<Colour>(0), InvalidCastError);
    EXPECT_THROW(ConvertValue<Colour>(std::string("Red")), InvalidCastError);

    // A type with no conversions of its own still converts to itself, but not to or from text.
    EXPECT_EQ(ConvertValue<Point>(Point{3}), Point{3});
    EXPECT_THROW(ConvertValue<std::string>(Point{3}), InvalidCastError);
    EXPECT_THROW(ConvertValue<Point>(std::string("3")), InvalidCastError);

    EXPECT_EQ(ConvertValue<std::string>(1.5, De), "1,5");
    EXPECT_EQ(ConvertValue<std::string>(true), "True");
    EXPECT_EQ(ConvertValue<std::string>(-7), "-7");
    EXPECT_EQ(ConvertValue<int>("12"), 12);
    // A null character pointer counts as a null value, not as empty text: it gives "" as a string,
    // but for an int it throws InvalidCastError where "" would throw FormatError.
    const char* none = nullptr;
    EXPECT_EQ(ConvertValue<std::string>(none), "");
    EXPECT_THROW(ConvertValue<int>(none), InvalidCastError);
    EXPECT_EQ(ToText("literal"), "literal");
}

TEST(ValueConversion, NullValuesAndOptionals) {
    const std::optional<int> none;
    EXPECT_THROW(ConvertValue<int>(none), InvalidCastError);
    // An empty optional stays empty even when the target holds another type. A filled one is
    // unwrapped first, so the "5" below is parsed as text, yet a plain 5 is not wrapped into an
    // optional.
    EXPECT_EQ(ConvertValue<std::optional<int>>(none), none);
    EXPECT_EQ(ConvertValue<std::optional<double>>(none), std::nullopt);
    EXPECT_EQ(ConvertValue<std::string>(none), "");
    EXPECT_EQ(ConvertValue<int>(std::optional<std::string>("5")), 5);
    EXPECT_THROW(ConvertValue<std::optional<int>>(5), InvalidCastError);
    // Only null crosses between pointer types. A pointer that holds a value is not unwrapped for a
    // conversion to int, although ToText does print what it points to.
    EXPECT_EQ(ConvertValue<std::shared_ptr<int>>(std::shared_ptr<double>()), nullptr);
    EXPECT_THROW(ConvertValue<int>(std::make_shared<int>(1)), InvalidCastError);
}

TEST(DefaultTextForm, OfEachKind) {
    EXPECT_EQ(ToText(std::optional<int>()), "");
    EXPECT_EQ(ToText(std::shared_ptr<std::string>()), "");
    EXPECT_EQ(ToText(std::make_shared<int>(3)), "3");
    EXPECT_EQ(ToText(std::string("a b")), "a b");
    EXPECT_EQ(ToText(false), "False");
    EXPECT_EQ(ToText('x'), "x");
    // std::uint8_t is normally a character type in C++, so it needs handling apart from char to
    // print as a number.
    EXPECT_EQ(ToText(std::uint8_t(200)), "200");
    EXPECT_EQ(ToText(-1.25, De), "-1,25");
    // 9 is not among the members listed for Colour, so its number is printed instead of a name.
    EXPECT_EQ(ToText(static_cast<Colour>(9)), "9");
}

}  // namespace
