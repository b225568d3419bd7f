// The compact version list: rows found by path in their order, each one's text in blocks that
// a copy, a move or a long row must never leave shared or cut short.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "resources/VersionList.h"

using QX::NUpdateDataItem;
using QX::VersionList;

namespace {

std::vector<std::string> Rows(const VersionList& list) {
    std::vector<std::string> rows;
    for (const auto& [path, row] : list) {
        EXPECT_EQ(path, row.Path());
        rows.push_back(row.Item().ToString() + "@" + row.Ver());
    }
    return rows;
}

}  // namespace

TEST(VersionList, AReplacedPathKeepsItsPlaceAndTakesTheNewRow) {
    VersionList list;
    list.Add({"a", "x", "k1", 1, "v1"});
    list.Add({"a", "y", "k1", 2, "v1"});
    list.Add({"b", "x", "k2", 3, "v2"});
    EXPECT_EQ(Rows(list), (std::vector<std::string>{"b|x|k2|3@v2", "a|y|k1|2@v1"}));
    EXPECT_EQ(list.Count(), 2u);
    ASSERT_TRUE(list["x"]);
    EXPECT_EQ(*list["x"], (NUpdateDataItem{"b", "x", "k2", 3, "v2"}));
    EXPECT_FALSE(list["z"]);
    EXPECT_TRUE(list.Remove("x"));
    EXPECT_FALSE(list.ContainsKey("x"));
    EXPECT_EQ(Rows(list), (std::vector<std::string>{"a|y|k1|2@v1"}));
}

TEST(VersionList, RowsOfEveryLengthReadBackWhole) {
    // Empty cells, a row that fills most of a block, one longer than a block, and many small
    // ones after them across block ends.
    VersionList list;
    std::vector<NUpdateDataItem> items = {{"", "", "", 0, ""},
                                          {"p", std::string(60000, 'm'), "k", 1, "v"},
                                          {"p", std::string(200000, 'l'), std::string(70000, 'k'), 2, "v"}};
    for (int i = 0; i < 5000; ++i) items.push_back({"part", "ab/f" + std::to_string(i), std::string(32, 'e'), i, "w"});
    for (const auto& item : items) list.Add(item);
    ASSERT_EQ(list.Count(), items.size());
    size_t i = 0;
    for (const auto& [path, row] : list) EXPECT_EQ(row.Item(), items[i++]) << i;
}

TEST(VersionList, ACopyOrAMoveOwnsItsRows) {
    auto list = std::make_unique<VersionList>();
    list->Add({"a", "x", "k1", 1, "v1"});
    VersionList copy = *list;
    VersionList moved = std::move(*list);
    EXPECT_EQ(list->Count(), 0u) << "a moved-from list is empty";
    list->Add({"c", "z", "k3", 3, "v3"});  // and usable: it writes into no block of the new owner
    list.reset();
    EXPECT_EQ(Rows(copy), (std::vector<std::string>{"a|x|k1|1@v1"}));
    EXPECT_EQ(Rows(moved), (std::vector<std::string>{"a|x|k1|1@v1"}));
    copy = moved;
    moved.Clear();
    EXPECT_EQ(Rows(copy), (std::vector<std::string>{"a|x|k1|1@v1"}));
}

TEST(VersionList, ARowIsStoredUnderItsOwnPathOnly) {
    VersionList list;
    list.Add("x", {"a", "x", "k", 1, ""});
    EXPECT_THROW(list.Add("y", {"a", "x", "k", 1, ""}), std::invalid_argument);
    EXPECT_EQ(list.Count(), 1u);
}
