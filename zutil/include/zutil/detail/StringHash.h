#pragma once
// The hash of the maps keyed by file paths and names.
//
// libstdc++ finds a key of a std::hash<std::string> map by comparing it with every key in turn
// while the map holds 20 pairs or fewer, on the view that a comparison is cheaper than a hash.
// File paths share long beginnings (the base folder), so for them the comparisons cost several
// times one hash (some 390 ns against 150 ns for a look-up, an insert and an erase of a load's
// path while 20 loads are in flight). A hash of our own is always used as one.
// Its call is not declared noexcept on purpose: that keeps each key's hash stored in the map,
// as for std::hash, so a look-up compares only keys whose hashes match.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace QX::detail {

struct StringHash {
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

}  // namespace QX::detail
