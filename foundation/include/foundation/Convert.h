#pragma once
// Values and text: the default text form of a value and the value conversion that every parser
// and printer of the foundation library uses. Both follow the calling thread's current culture
// (Culture.h) unless a culture is passed.
//
// Kinds of values. The basic kinds are text (std::string; std::string_view and const char* as
// sources), boolean, character (char16_t, one UTF-16 code unit; char, one byte), the signed
// and unsigned integers of 8 to 64 bits, float and double, and DateTime. Enumerations are a
// kind of their own; give their members names by specialising EnumMembers:
//
//   template <> struct Tarvex::EnumMembers<Colour> {
//       static constexpr std::pair<Colour, std::string_view> Members[] = {{Colour::Red, "Red"}, ...};
//   };
//
// Default text form (ToText, AppendText): a null value (Null.h) gives nothing; text is taken
// unchanged; a boolean gives "True" or "False"; a character itself; a number its shortest
// culture form ("1.5", "-3", "1E+15"; NumberText.h); a date "G" (DateTime.h); an enumeration
// its member's name, or its number when no member has the value; an optional or a pointer the
// form of what it holds; any other value its `ToString()` member or its `operator<<` text.
//
// Value conversion (ConvertValue<To>(value)):
//   - A value converts to its own type unchanged, whatever its kind.
//   - A null value becomes null for a target that can be null (std::optional, a pointer, a
//     shared list ...) and empty text for a text target; any other target: InvalidCastError.
//     A std::optional source that holds a value converts as that value.
//   - From text: to boolean "True"/"False" in any letter case, white space around allowed; to
//     a character exactly one character; to an integer white space around, an optional sign
//     and decimal digits; to floating point also the culture's decimal and group separators
//     and an exponent; to DateTime the culture's date and time forms. Text that does not fit
//     is a FormatError, an integer outside the target's range an OverflowError.
//   - To text: the default text form. A value of another kind (a struct, a class, a list)
//     converts only to its own type: InvalidCastError otherwise.
//   - Between numbers: an integer target must hold the value (OverflowError otherwise);
//     floating point is rounded to the nearest integer first, a half to the even neighbour
//     (2.5 gives 2, 3.5 gives 4); NaN is an OverflowError. A floating-point target takes the
//     nearest value. Boolean to number gives 1 or 0; number to boolean is true unless zero.
//     An enumeration converts as its underlying integer.
//   - A character converts only to and from integers and text; a DateTime only to and from
//     text; a conversion to an enumeration, a std::optional, or any other pair of kinds is an
//     InvalidCastError.
// Pure functions; any thread.

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "foundation/Culture.h"
#include "foundation/DateTime.h"
#include "foundation/Errors.h"
#include "foundation/Null.h"
#include "foundation/NumberText.h"
#include "foundation/Utf16.h"
#include "foundation/WhiteSpace.h"

namespace Tarvex {

// Names of an enumeration's members; specialise with a `Members` array of (value, name).
template <class E>
struct EnumMembers;

// clang-format off
template <class E>
concept NamedEnum = std::is_enum_v<E> && requires { EnumMembers<E>::Members; };
// clang-format on

namespace detail {

template <class T>
inline constexpr bool IsCharacter = std::is_same_v<T, char> || std::is_same_v<T, char16_t>;
template <class T>
inline constexpr bool IsInteger =
    std::is_integral_v<T> && !std::is_same_v<T, bool> && !IsCharacter<T> && !std::is_same_v<T, wchar_t> &&
    !std::is_same_v<T, char8_t> && !std::is_same_v<T, char32_t>;
template <class T>
inline constexpr bool IsFloating = std::is_same_v<T, float> || std::is_same_v<T, double>;
template <class T>
inline constexpr bool IsNumber = IsInteger<T> || IsFloating<T>;
template <class T>
inline constexpr bool IsTextSource = std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view> ||
                                     std::is_same_v<T, const char*> || std::is_same_v<T, char*> ||
                                     (std::is_array_v<T> &&
                                      std::is_same_v<std::remove_cv_t<std::remove_extent_t<T>>, char>);
template <class T>
inline constexpr bool IsBasic =
    IsTextSource<T> || std::is_same_v<T, bool> || IsCharacter<T> || IsNumber<T> || std::is_same_v<T, DateTime>;

template <class E>
std::string_view EnumName(E value) {
    if constexpr (NamedEnum<E>) {
        for (const auto& [member, name] : EnumMembers<E>::Members) {
            if (member == value) return name;
        }
    }
    return {};
}

inline void AppendCharacter(std::string& out, char16_t c) { AppendUtf8(out, c); }

[[noreturn]] inline void ThrowInvalidCast() { throw InvalidCastError("Invalid cast from one type to another."); }

}  // namespace detail

// Appends the default text form of `value`.
template <class T>
void AppendText(std::string& out, const T& value, const Culture& culture = Culture::Current()) {
    if constexpr (CanBeNull<T>) {
        if (IsNullValue(value)) return;
    }
    if constexpr (detail::IsTextSource<T>) {
        out += std::string_view(value);
    } else if constexpr (std::is_same_v<T, bool>) {
        out += value ? "True" : "False";
    } else if constexpr (std::is_same_v<T, char>) {
        out += value;
    } else if constexpr (std::is_same_v<T, char16_t>) {
        detail::AppendCharacter(out, value);
    } else if constexpr (detail::IsNumber<T>) {
        AppendNumberText(out, value, {}, culture);
    } else if constexpr (std::is_same_v<T, DateTime>) {
        value.AppendTo(out, "G", culture);
    } else if constexpr (std::is_enum_v<T>) {
        const std::string_view name = detail::EnumName(value);
        if (!name.empty())
            out += name;
        else
            AppendNumberText(out, static_cast<std::underlying_type_t<T>>(value), {}, culture);
    } else if constexpr (detail::IsOptional<T>::value || detail::IsSmartPointer<T>::value || std::is_pointer_v<T>) {
        AppendText(out, *value, culture);
        // clang-format off
    } else if constexpr (requires { { value.ToString() } -> std::convertible_to<std::string_view>; }) {
        // clang-format on
        out += value.ToString();
        // clang-format off
    } else if constexpr (requires(std::ostream& os) { os << value; }) {
        // clang-format on
        std::ostringstream os;
        os << value;
        out += os.str();
    } else {
        static_assert(sizeof(T) == 0, "this type has no text form: give it a ToString() member or an operator<<");
    }
}

// The default text form of `value`.
template <class T>
std::string ToText(const T& value, const Culture& culture = Culture::Current()) {
    std::string out;
    AppendText(out, value, culture);
    return out;
}

namespace detail {

// Rounds to the nearest integer, a half to the even neighbour.
inline double RoundHalfEven(double x) {
    const double r = std::round(x);
    if (std::fabs(x - std::trunc(x)) == 0.5) return 2.0 * std::round(x / 2.0);
    return r;
}

template <class To>
To IntegerFromMagnitude(bool negative, std::uint64_t magnitude) {
    using L = std::numeric_limits<To>;
    if (negative) {
        if (magnitude == 0) return To(0);
        if constexpr (std::is_unsigned_v<To>) {
            throw OverflowError("Value was either too large or too small for an unsigned type.");
        } else {
            if (magnitude - 1 > static_cast<std::uint64_t>(L::max())) throw OverflowError();
            return static_cast<To>(-static_cast<std::int64_t>(magnitude - 1) - 1);
        }
    }
    if (magnitude > static_cast<std::uint64_t>(L::max())) throw OverflowError();
    return static_cast<To>(magnitude);
}

template <class To, class From>
To IntegerFromNumber(From v) {
    if constexpr (IsFloating<From>) {
        const double r = RoundHalfEven(static_cast<double>(v));
        if (std::isnan(r)) throw OverflowError();
        // The range test on doubles: 2^63 and 2^64 are exact, the maxima themselves are not.
        constexpr double top = static_cast<double>(std::numeric_limits<To>::max()) + 1.0;
        if (r >= top || r < static_cast<double>(std::numeric_limits<To>::min())) throw OverflowError();
        return static_cast<To>(r);
    } else if constexpr (std::is_signed_v<From>) {
        const bool negative = v < 0;
        const auto magnitude =
            negative ? std::uint64_t(0) - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
        return IntegerFromMagnitude<To>(negative, magnitude);
    } else {
        return IntegerFromMagnitude<To>(false, static_cast<std::uint64_t>(v));
    }
}

template <class To>
To FromText(std::string_view text, const Culture& culture) {
    if constexpr (std::is_same_v<To, std::string>) {
        return std::string(text);
    } else if constexpr (std::is_same_v<To, bool>) {
        const std::string_view t = Trim(text);
        auto is = [&](std::string_view word) {
            if (t.size() != word.size()) return false;
            for (std::size_t i = 0; i < t.size(); ++i) {
                char c = t[i];
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
                if (c != word[i]) return false;
            }
            return true;
        };
        if (is("true")) return true;
        if (is("false")) return false;
        throw FormatError("String '" + std::string(text) + "' was not recognized as a valid Boolean.");
    } else if constexpr (std::is_same_v<To, char16_t>) {
        const std::u16string units = ToUtf16(text);
        if (units.size() != 1) throw FormatError("String must be exactly one character long.");
        return units[0];
    } else if constexpr (std::is_same_v<To, char>) {
        if (text.size() != 1) throw FormatError("String must be exactly one character long.");
        return text[0];
    } else if constexpr (IsInteger<To>) {
        bool negative;
        std::uint64_t magnitude;
        switch (ReadIntegerText(text, culture, negative, magnitude)) {
            case NumberRead::Malformed: throw FormatError();
            case NumberRead::TooLarge: throw OverflowError("Value was either too large or too small.");
            case NumberRead::Ok: break;
        }
        return IntegerFromMagnitude<To>(negative, magnitude);
    } else if constexpr (IsFloating<To>) {
        double value;
        if (ReadFloatingText(text, culture, std::is_same_v<To, float>, value) != NumberRead::Ok) throw FormatError();
        return static_cast<To>(value);
    } else if constexpr (std::is_same_v<To, DateTime>) {
        return DateTime::Parse(text, culture);
    } else {
        ThrowInvalidCast();
    }
}

// What a null value converts to.
template <class To>
To NullOf() {
    if constexpr (IsOptional<To>::value)
        return To();
    else if constexpr (CanBeNull<To> && std::is_constructible_v<To, std::nullptr_t>)
        return To(nullptr);
    else if constexpr (std::is_same_v<To, std::string>)
        return std::string();
    else
        ThrowInvalidCast();
}

}  // namespace detail

// Converts `value` to type To by the rules above.
template <class To, class From>
To ConvertValue(const From& value, const Culture& culture = Culture::Current()) {
    using namespace detail;
    if constexpr (std::is_same_v<To, From>) {
        return value;
    } else if constexpr (IsTextSource<From>) {
        if constexpr (std::is_pointer_v<From>) {
            if (!value) return NullOf<To>();
        }
        return FromText<To>(std::string_view(value), culture);
    } else if constexpr (CanBeNull<From>) {
        if (IsNullValue(value)) return NullOf<To>();
        if constexpr (IsOptional<From>::value)
            return ConvertValue<To>(*value, culture);
        else
            ThrowInvalidCast();
    } else if constexpr (!IsBasic<From> && !std::is_enum_v<From>) {
        ThrowInvalidCast();
    } else if constexpr (std::is_same_v<To, std::string>) {
        return ToText(value, culture);
    } else if constexpr (std::is_enum_v<From>) {
        return ConvertValue<To>(static_cast<std::underlying_type_t<From>>(value), culture);
    } else if constexpr (std::is_same_v<From, DateTime> || std::is_same_v<To, DateTime>) {
        ThrowInvalidCast();
    } else if constexpr (IsCharacter<From> || IsCharacter<To>) {
        if constexpr (IsCharacter<From> && IsCharacter<To>) {
            if constexpr (std::is_same_v<To, char16_t>)
                return static_cast<char16_t>(static_cast<unsigned char>(value));
            else
                return static_cast<char>(IntegerFromNumber<unsigned char>(static_cast<std::uint16_t>(value)));
        } else if constexpr (IsCharacter<From> && IsInteger<To>) {
            if constexpr (std::is_same_v<From, char>)
                return IntegerFromNumber<To>(static_cast<unsigned char>(value));
            else
                return IntegerFromNumber<To>(static_cast<std::uint16_t>(value));
        } else if constexpr (IsCharacter<To> && IsInteger<From>) {
            if constexpr (std::is_same_v<To, char16_t>)
                return static_cast<To>(IntegerFromNumber<std::uint16_t>(value));
            else
                return static_cast<To>(IntegerFromNumber<unsigned char>(value));
        } else {
            ThrowInvalidCast();
        }
    } else if constexpr (std::is_same_v<To, bool>) {
        return value != From(0);
    } else if constexpr (std::is_same_v<From, bool>) {
        if constexpr (IsNumber<To>)
            return value ? To(1) : To(0);
        else
            ThrowInvalidCast();
    } else if constexpr (IsInteger<To>) {
        return IntegerFromNumber<To>(value);
    } else if constexpr (IsFloating<To>) {
        return static_cast<To>(value);
    } else {
        ThrowInvalidCast();
    }
}

}  // namespace Tarvex
