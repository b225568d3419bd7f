// The composite formatter on any format text with values of every kind: it returns text or
// throws FormatError, nothing else. Byte 0 picks the culture; the rest is the format text,
// also tried as a bare number and date format.

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/Format.h"

namespace {

template <class F>
void OnlyFormatErrors(F f) {
    try {
        f();
    } catch (const Tarvex::FormatError&) {
    } catch (...) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const Tarvex::Culture& culture = data[0] & 1 ? Tarvex::Culture::CommaDecimal() : Tarvex::Culture::Invariant();
    const std::string_view format(reinterpret_cast<const char*>(data + 1), size - 1);
    const Tarvex::DateTime date(2024, 2, 29, 23, 59, 58, 7);
    const std::optional<int> none;
    OnlyFormatErrors([&] {
        Tarvex::Format(culture, format, 1234.5678, -42, std::string("text"), date, true, none,
                       std::numeric_limits<double>::denorm_min(), std::numeric_limits<std::int64_t>::min(), 1e300,
                       std::uint8_t(255), -0.0f);
    });
    std::string out;
    OnlyFormatErrors([&] { Tarvex::AppendNumberText(out, -987654321.125, format, culture); });
    OnlyFormatErrors([&] { Tarvex::AppendNumberText(out, std::numeric_limits<std::int64_t>::min(), format, culture); });
    OnlyFormatErrors([&] { Tarvex::AppendNumberText(out, 3.4e38f, format, culture); });
    OnlyFormatErrors([&] { date.AppendTo(out, format, culture); });
    return 0;
}
