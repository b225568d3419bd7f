#include <gtest/gtest.h>

#include <string>

#include "foundation/OTable.h"

using namespace Tarvex;
using namespace Tarvex::Collections;

namespace {

using Table = OTable<std::string, int>;
using Strings = List<std::string>;
using Ints = List<int>;

std::vector<Ints> RowsOf(const Table& t) {
    std::vector<Ints> rows;
    for (int r = 1; r <= t.RowCount(); ++r) rows.push_back(t.GetRow(r));
    return rows;
}

TEST(OTable, ReadsHeaderAndBody) {
    const Table t("a,b\n1,2\n3,4", "\n", ",");
    EXPECT_EQ(t.Keys(), (Strings{"a", "b"}));
    EXPECT_EQ(t.RowCount(), 2);
    EXPECT_EQ(t.Item("a", 2), 3);
    EXPECT_EQ(t.Item(1, 2), 2);
    EXPECT_EQ(t.TableToString(",", "\n", true), "a,b\n1,2\n3,4");
    EXPECT_EQ(t.TableToString(",", "\n"), "1,2\n3,4");
    EXPECT_EQ(t.TableToString(",", "\n", "[{0}]", true), "[a],[b]\n[1],[2]\n[3],[4]");
}

TEST(OTable, RowsThatDoNotFitAreDropped) {
    struct {
        const char* text;
        SplitOption option;
        std::vector<Ints> rows;
        int columns;
    } cases[] = {
        {"a,b\n1,2\n3,4,5", SplitOption::DropEmpty, {{1, 2}}, 2},
        {"a,b\n1,2\n3\n4,5,6\n7,8", SplitOption::DropEmpty, {{1, 2}, {7, 8}}, 2},
        {"a,b\n1,2,3\n4,5\n6,7", SplitOption::DropEmpty, {}, 2},  // the first line sets the grid's width
        {"a,b,c\n1,,2", SplitOption::DropEmpty, {}, 3},
        {"a,,b\n1,2", SplitOption::DropEmpty, {{1, 2}}, 2},
        {"a,b\n,\n1,2\n3", SplitOption::DropEmpty, {{1, 2}}, 2},  // an empty first row lets every width in
        {"a,b\n\n1,2\n\n", SplitOption::KeepEmpty, {{1, 2}}, 2},
        {"a,b", SplitOption::DropEmpty, {}, 0},
        {"a,b\n", SplitOption::DropEmpty, {}, 2},
    };
    for (const auto& c : cases) {
        const Table t(c.text, "\n", ",", c.option);
        EXPECT_EQ(RowsOf(t), c.rows) << c.text;
        EXPECT_EQ(t.ColumnCount(), c.columns) << c.text;
    }
    EXPECT_THROW(Table("a,b\n1,,2", "\n", ",", SplitOption::KeepEmpty), FormatError);
    EXPECT_THROW(Table("a,a\n1,2", "\n", ","), DuplicateKeyError);
}

TEST(OTable, CarriageReturnLineFeedRows) {
    const OTable<std::string, std::string> t("a,b\r\nx,y", "\r\n", ",");
    EXPECT_EQ(t.GetRow(1), (Strings{"x", "y"}));
}

TEST(OTable, HeaderOnlyRoundTrip) {
    Table t(Strings{"a", "b"});
    EXPECT_EQ(t.TableToString(",", "\n", true), "a,b\n");
    EXPECT_EQ(t.TableToString(",", "\n", false), "");
    const Table back(t.TableToString(",", "\n", true), "\n", ",");
    EXPECT_EQ(back.Keys(), (Strings{"a", "b"}));
    EXPECT_EQ(back.RowCount(), 0);
    EXPECT_EQ(Table(Strings{}).TableToString(",", "\n", true), "");
    EXPECT_EQ(t.TableToCell().RowCount(), 0);
}

TEST(OTable, AddRemoveClearAndErrors) {
    Table t(Strings{"a", "b"}, List<Ints>{{1, 2}, {3, 4}, {5}});
    EXPECT_EQ(t.RowCount(), 2);
    t.AddRow(Ints{1, 2, 3});
    EXPECT_EQ(t.RowCount(), 2);
    t.AddRows(OCell<int>("7,8\n9,10", "\n", ","));
    EXPECT_EQ(t.RowCount(), 4);
    t.RemoveRowAt(1);
    EXPECT_EQ(t.GetRow(1), (Ints{3, 4}));
    EXPECT_THROW(t.RemoveRowAt(4), IndexOutOfRangeError);
    EXPECT_EQ(t.RowCount(), 3);
    EXPECT_THROW(t.Item("z", 1), KeyNotFoundError);
    EXPECT_THROW(t.Item("a", 0), IndexOutOfRangeError);
    EXPECT_THROW(t.Item(1, 3), IndexOutOfRangeError);
    EXPECT_THROW(t.GetRow(9), IndexOutOfRangeError);
    t.Item("b", 1) = 40;
    EXPECT_EQ(t.Item(1, 2), 40);
    t.Clear();
    EXPECT_EQ(t.RowCount(), 0);
    EXPECT_EQ(t.ColumnCount(), 2);

    t.AddRow(Ints{1, 2});
    t.Keys().push_back("c");  // a key without a column
    EXPECT_THROW(t.GetRow(1), KeyNotFoundError);
}

TEST(OTable, MinusRemovesAColumnInPlaceThroughTheSharedKeyList) {
    Table t(Strings{"a", "b", "c"}, List<Ints>{{1, 2, 3}, {4, 5, 6}});
    Table& same = t - "b";
    EXPECT_EQ(&same, &t);
    EXPECT_EQ(t.ColumnCount(), 2);
    EXPECT_EQ(t.GetRow(1), (Ints{1, 3}));
    t - "zz";
    EXPECT_EQ(t.ColumnCount(), 2);

    Table sub = t.SubTableByIndex(2);
    EXPECT_EQ(sub.GetRow(1), (Ints{4, 6}));
    sub - "a";
    EXPECT_EQ(t.Keys(), (Strings{"c"}));
    EXPECT_EQ(t.Item("a", 1), 1);  // the source keeps its column, by key
    EXPECT_EQ(t.TableToString(",", ";", true), "c;3;6");
}

TEST(OTable, SubTablesClampAndShareKeys) {
    const Table t("k\n1\n2\n3", "\n", ",");
    struct {
        Table sub;
        std::vector<Ints> rows;
    } cases[] = {
        // clang-format off
        {t.SubTableByIndex(2), {{2}, {3}}},
        {t.SubTableByIndex(0, 2), {{1}, {2}}},
        {t.SubTableByIndex(3, 1), {}},
        {t.SubTableByNum(2, 5), {{2}, {3}}},
        {t.SubTableByNum(0, 2), {{1}}},
        {t.SubTableByNum(1, 0), {}},
    };
    // clang-format on
    for (auto& c : cases) {
        EXPECT_EQ(RowsOf(c.sub), c.rows);
        EXPECT_TRUE(c.sub.Keys().SameAs(t.Keys()));
    }
    Table sub = t.SubTableByIndex(1);
    sub.Item(1, 1) = 100;
    EXPECT_EQ(t.Item(1, 1), 1);  // columns are each table's own
}

TEST(OTable, ConvertsByColumnPosition) {
    const OTable<std::string, std::string> text("1,2\n10,20\n30,40", "\n", ",");
    const auto ints = text.TableToType<int, int>();
    EXPECT_EQ(ints.Keys(), (Ints{1, 2}));
    EXPECT_EQ(ints.Item(1, 1), 10);  // integer keys: two numbers are row and column
    EXPECT_EQ(ints.GetRow(2), (Ints{30, 40}));
    const OTable<std::string, std::string> clash("1,01\nx,y", "\n", ",");
    EXPECT_THROW((clash.TableToType<int, std::string>()), DuplicateKeyError);
    EXPECT_THROW((text.TableToType<std::string, bool>()), FormatError);
    const auto cell = ints.TableToCell();
    EXPECT_EQ(cell.CellToString(",", "\n"), "10,20\n30,40");
}

}  // namespace
