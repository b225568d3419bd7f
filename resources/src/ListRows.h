#pragma once
// The rows of version-list text as views into it, for readers that keep only some of them or
// store them where they belong straight away (a list runs to a hundred thousand rows, and a
// vector of them all would be one more copy of the list). Any thread.

#include <cstdint>
#include <functional>
#include <string_view>

namespace QX::detail {

// One row's cells, viewing the text they were read from.
struct RowCells {
    std::string_view part, path, key;
    std::int32_t size = 0;
};

// Calls take for each row of version-list text s, in order (the rules of NUpdateDataItem::Read).
// A row that does not read throws std::invalid_argument naming it, after the rows before it have
// been taken: a reader that must take all or nothing reads the text twice, or undoes.
void ForEachRow(std::string_view s, const std::function<void(const RowCells&)>& take);

}  // namespace QX::detail
