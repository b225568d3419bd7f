/*
 * Turns the current value of C into a folder name by using it as an index into a fixed table, so
 * the table's order must follow C's numbering; outside 0 to 14 the answer is empty.
 */
#include "resources/NLanguageE0.h"

#include <array>
#include <string_view>

namespace VR {

namespace {
constexpr std::array<std::string_view, 15> folderNames{
    // clang-format off
    "chs",  "cht",        "en",         "jpn",     "kr",     "por",    "gem",     "french",
    "spanish", "thai", "vietnamese", "indonesian", "turkish", "arabic", "russian",
};
// clang-format on
}  // namespace

std::string NLanguageE0::Get() {
    const auto index = static_cast<std::int32_t>(C);
    if (index < 0 || index >= static_cast<std::int32_t>(folderNames.size())) return {};
    return std::string(folderNames[static_cast<size_t>(index)]);
}

}  // namespace VR
