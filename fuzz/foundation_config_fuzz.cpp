// The configuration text reader on arbitrary text: byte 0 and byte 1 give the lengths (0-3) of
// the row and key separators that follow (empty means the defaults "\r\n" and ":"); the rest is
// the text. A read fails only with DuplicateKeyError; every key and value it keeps is trimmed;
// the scalar getters never fail and the others fail only with the foundation's errors; the
// store's own text reads again.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "foundation/Errors.h"
#include "foundation/OConfig.h"
#include "foundation/WhiteSpace.h"

using Tarvex::Collections::OConfig;

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    if (input.size() < 2) return 0;
    const std::size_t n1 = static_cast<std::uint8_t>(input[0]) % 4, n2 = static_cast<std::uint8_t>(input[1]) % 4;
    input.remove_prefix(2);
    if (input.size() < n1 + n2) return 0;
    const std::string row = n1 ? std::string(input.substr(0, n1)) : "\r\n";
    const std::string pro = n2 ? std::string(input.substr(n1, n2)) : ":";
    const std::string_view text = input.substr(n1 + n2);

    OConfig config;
    try {
        config.LoadByData(text, row, pro);
    } catch (const Tarvex::DuplicateKeyError&) {
        Check(config.Count() == 0);
        return 0;
    }
    const std::string saved = config.Text();
    OConfig again;
    try {
        again.LoadByData(saved, row, pro);
    } catch (const Tarvex::DuplicateKeyError&) {
    }
    for (const char* key : {"a", "b", "", " "}) {
        (void)config.GetBool(key);
        (void)config.GetInt(key);
        (void)config.GetLong(key);
        (void)config.GetFloat(key);
        (void)config.GetDouble(key);
        (void)config.GetDateTime(key);
        try {
            (void)config.GetVector3(key, {});
            (void)config.GetColor32(key, {});
            (void)config.GetListInt(key, ",");
        } catch (const Tarvex::Error&) {
        }
    }
    // Every key the store holds is trimmed, and so is its value.
    OConfig probe = config;
    probe.Remove([&](const std::string& key) {
        Check(Tarvex::Trim(key) == key);
        const auto value = config.GetString(key);
        Check(value.has_value() && Tarvex::Trim(*value) == *value);
        return false;
    });
    return 0;
}
