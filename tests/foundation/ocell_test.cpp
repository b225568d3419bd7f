/*
 * Cuts delimited text into a grid of rows and checks how the grid is read, joined back, sliced,
 * shared and converted. Rows and columns count from 1, and the results are compared as nested
 * lists or as joined text. Lists passed in or handed out stay linked to the grid, and a sub-grid
 * shares its rows with the source but has its own list of them. Values that cannot be converted
 * raise FormatError, and positions outside the rows raise IndexOutOfRangeError.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/OCell.h"

using namespace Tarvex;
using namespace Tarvex::Collections;

namespace {

using Grid = OCell<int>;
using Rows = List<List<int>>;

Rows RowsOf(const Grid& g) { return g.CellToList(); }

TEST(OCell, ParsesRowsAndKeepsTheFirstRowsWidth) {
    // The first row fixes the width: in "1,2\n3\n4,5" the row 3 is dropped for having one value
    // instead of two. When the first row is just a separator and empties are dropped, the width is
    // 0 and the rows of two and one values after it are both kept.
    struct {
        const char* text;
        SplitOption option;
        Rows rows;
        int columns;
    } cases[] = {
        {"1,2\n3,4", SplitOption::DropEmpty, {{1, 2}, {3, 4}}, 2},
        {"1,2\n3\n4,5", SplitOption::DropEmpty, {{1, 2}, {4, 5}}, 2},
        {"1,2\n3,4\n", SplitOption::DropEmpty, {{1, 2}, {3, 4}}, 2},
        {"1,2\n3,4\n", SplitOption::KeepEmpty, {{1, 2}, {3, 4}}, 2},
        {",\n1,2\n3", SplitOption::DropEmpty, {{}, {1, 2}, {3}}, 0},
        {"\n\n1\n\n2", SplitOption::KeepEmpty, {{1}, {2}}, 1},
        {"", SplitOption::DropEmpty, {}, 0},
    };
    for (const auto& c : cases) {
        const Grid g(c.text, "\n", ",", c.option);
        EXPECT_EQ(RowsOf(g), c.rows) << c.text;
        EXPECT_EQ(g.ColumnCount(), c.columns) << c.text;
    }
    const Grid g("1,2\n3,4", "\n", ",");
    EXPECT_EQ(g.Item(2, 1), 3);
    EXPECT_EQ(g.RowCount(), 2);
}

TEST(OCell, EmptyValuesUnderKeepEmpty) {
    const OCell<std::string> text("1,,2", "\n", ",", SplitOption::KeepEmpty);
    EXPECT_EQ(text.CellToList(), (List<List<std::string>>{{"1", "", "2"}}));
    // The empty middle value is kept, and it is not a number.
    EXPECT_THROW(Grid("1,,2", "\n", ",", SplitOption::KeepEmpty), FormatError);
    EXPECT_THROW(Grid("1,2\n3,x,5", "\n", ","), FormatError);  // converted even though dropped
}

TEST(OCell, WritesGridText) {
    EXPECT_EQ(Grid().CellToString(",", "\n"), "");
    const Grid g("1,2\n3,4", "\n", ",");
    EXPECT_EQ(g.CellToString(",", "\n"), "1,2\n3,4");
    EXPECT_EQ(g.CellToString(",", "\n", "{0}"), "1,2\n3,4");
    EXPECT_EQ(g.CellToString(";", "|", "<{0:D2}>"), "<01>;<02>|<03>;<04>");
    EXPECT_THROW(g.CellToString(",", "\n", "{1}"), FormatError);
    Grid holes;
    // An empty first row leaves the width at 0, so the row of two is accepted, and the row
    // separator is still written after it.
    holes.AddRow(List<int>{});
    holes.AddRow(1, 2);
    EXPECT_EQ(holes.CellToString(",", "\n"), "\n1,2");
    {
        ScopedCulture german(Culture::CommaDecimal());
        const OCell<double> d("1,5;2,25", "\n", ";");
        EXPECT_EQ(d.Item(1, 2), 2.25);
        EXPECT_EQ(d.CellToString(";", "\n"), "1,5;2,25");
    }
}

TEST(OCell, SubGridsShareRowsButNotTheRowList) {
    const Grid g("1\n2\n3", "\n", ",");
    // Both arguments are row positions, the last one included: 2 to 10 is clipped to rows 2 and 3,
    // while 3 to 2 is empty.
    EXPECT_EQ(RowsOf(g.SubTableByIndex(2, 10)), (Rows{{2}, {3}}));
    EXPECT_EQ(RowsOf(g.SubTableByIndex(0)), (Rows{{1}, {2}, {3}}));
    EXPECT_EQ(RowsOf(g.SubTableByIndex(3, 2)), Rows{});
    EXPECT_EQ(RowsOf(g.SubTableByIndex(4)), Rows{});
    EXPECT_EQ(RowsOf(g.SubTableByNum(2, 0)), Rows{});
    // Here the second argument is a count: two rows from 0 cover positions 0 and 1, and just row 1
    // exists.
    EXPECT_EQ(RowsOf(g.SubTableByNum(0, 2)), (Rows{{1}}));
    // Start plus count would overflow 32 bits here, yet the result must still be clipped to the
    // last row.
    EXPECT_EQ(RowsOf(g.SubTableByNum(2, std::numeric_limits<std::int32_t>::max())), (Rows{{2}, {3}}));
    EXPECT_EQ(RowsOf(g.SubTableByIndex(std::numeric_limits<std::int32_t>::min(), 1)), (Rows{{1}}));

    Grid sub = g.SubTableByIndex(2);
    sub.Item(1, 1) = 20;
    EXPECT_EQ(g.Item(2, 1), 20);
    sub.RemoveRowAt(1);
    EXPECT_EQ(g.RowCount(), 3);
    EXPECT_EQ(sub.RowCount(), 1);
}

TEST(OCell, AdoptsAndHandsOutItsLists) {
    Grid g;
    g.CellToList().push_back(List<int>{7, 8});
    EXPECT_EQ(g.RowCount(), 1);
    List<int> row{1, 2};
    g.AddRow(row);
    row[0] = 5;
    EXPECT_EQ(g.Item(2, 1), 5);
    g.AddRow(1, 2, 3);  // wrong width: ignored
    EXPECT_EQ(g.RowCount(), 2);
    Rows mine{{1, 2, 3}, {4}};
    Grid adopted(mine);
    EXPECT_EQ(adopted.Item(2, 1), 4);
    EXPECT_THROW(adopted.Item(2, 2), IndexOutOfRangeError);
    EXPECT_THROW(adopted.Item(0, 1), IndexOutOfRangeError);
    EXPECT_THROW(adopted.Item(3, 1), IndexOutOfRangeError);
    EXPECT_THROW(adopted.RemoveRowAt(3), IndexOutOfRangeError);
    // The converted grid applies the width rule again, so the row holding 4 is dropped.
    EXPECT_EQ(adopted.CellToType<std::string>().CellToList(), (List<List<std::string>>{{"1", "2", "3"}}));
    g.Clear();
    EXPECT_EQ(g.RowCount(), 0);
}

TEST(OCell, ConvertsEveryValue) {
    const OCell<std::string> text("1,2\n3,4", "\n", ",");
    EXPECT_EQ(text.CellToType<int>().CellToList(), (Rows{{1, 2}, {3, 4}}));
    const OCell<std::string> bad("1,x", "\n", ",");
    EXPECT_THROW(bad.CellToType<int>(), FormatError);
    OCell<bool> flags("True,false", "\n", ",");
    flags.Item(1, 2) = true;
    EXPECT_TRUE(flags.Item(1, 2));
}

}  // namespace
