#include "resources/ResetForTests.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "resources/detail/ClassWide.h"

namespace QX {

namespace detail {

namespace {

// What the declarations registered during static initialisation.
struct Registry {
    std::vector<std::pair<std::string, void (*)()>> fields;
    std::vector<std::pair<ResetStage, void (*)()>> stops;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

}  // namespace

std::string FieldName(std::string_view signature) {
    // "... [with auto Field = (& QX::NApp0::IsEditorUpdate)]" or "... [Field = &QX::NApp0::IsEditorUpdate]".
    std::string_view name = signature;
    if (auto at = name.find("Field = "); at != std::string_view::npos) name.remove_prefix(at + 8);
    if (auto end = name.find_first_of(";,]"); end != std::string_view::npos) name = name.substr(0, end);
    while (!name.empty() && (name.front() == '(' || name.front() == '&' || name.front() == ' ')) name.remove_prefix(1);
    while (!name.empty() && (name.back() == ')' || name.back() == ' ')) name.remove_suffix(1);
    return std::string(name);
}

void RegisterFieldReset(std::string name, void (*reset)()) {
    TheRegistry().fields.emplace_back(std::move(name), reset);
}

void RegisterStop(ResetStage stage, void (*stop)()) { TheRegistry().stops.emplace_back(stage, stop); }

std::vector<std::string> RegisteredFields() {
    std::vector<std::string> fields;
    for (const auto& [name, reset] : TheRegistry().fields) fields.push_back(name);
    return fields;
}

}  // namespace detail

void ResetForTests() {
    auto& registry = detail::TheRegistry();
    // Every stop first, stage by stage: the update's threads post to the queues below.
    auto stops = registry.stops;
    std::stable_sort(stops.begin(), stops.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [stage, stop] : stops) stop();
    for (const auto& [name, reset] : registry.fields) reset();
}

}  // namespace QX
