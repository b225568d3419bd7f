#pragma once
// OCell<T>: a grid of values, held as a shared list of rows, each row a shared list of T.
// Rows and columns are numbered from 1.
//
// Width. ColumnCount is the length of the first row (0 without rows). While the first row has
// values, AddRow accepts only rows of exactly that length and ignores any other without error;
// while there are no rows, or the first row is empty, it accepts rows of any length. So a
// grid holds rows of different lengths only behind an empty first row or when it adopted a
// row list that had them; every operation copes with that.
//
// Sharing. The grid adopts what it is given: the row list of OCell(data) becomes the grid's
// own, the list given to AddRow(values) becomes a row itself, and CellToList hands out the
// grid's own row list, so changes made through those lists show in the grid. A sub-grid has
// a row list of its own whose rows are the source's rows: setting a value in a sub-grid
// changes the source, removing a row from it does not.
//
// Grid text: rows separated by the row separator, the values of a row by the column
// separator. Reading splits with the text split (TextSplit.h; DropEmpty unless said) and
// converts each piece to T (Convert.h), each row going through AddRow, so the first row fixes
// the width and later rows of another length are dropped. Writing puts each value in its
// default text form, or through a composite format, with the separators between values and
// rows and none after the last; an empty row writes nothing between its separators.
//
// Errors: a row or column outside the grid throws IndexOutOfRangeError; a piece that does not
// convert throws the conversion's error (no grid results); a bad composite format throws
// FormatError. No lock: a grid, and every grid sharing rows with it, is used from one thread
// at a time.

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/Convert.h"
#include "foundation/Errors.h"
#include "foundation/Format.h"
#include "foundation/List.h"
#include "foundation/OList.h"
#include "foundation/TextSplit.h"

namespace Tarvex::Collections {

namespace detail {

// Reads grid text: for each non-empty line, every piece converted to T into `values` (cleared
// first), then onRow(values). Every piece of every line is converted, whatever the caller
// then keeps, so a bad piece anywhere is an error.
template <class T, class OnRow>
void ForEachGridRow(std::string_view data, std::string_view row, std::string_view column, SplitOption option,
                    OnRow onRow) {
    const Culture& culture = Culture::Current();
    std::vector<T> values;
    ForEachPiece(data, row, option, [&](std::string_view line) {
        if (line.empty()) return;
        values.clear();
        ForEachPiece(line, column, option,
                     [&](std::string_view piece) { values.push_back(ConvertValue<T>(piece, culture)); });
        onRow(values);
    });
}

}  // namespace detail

template <class T>
class OCell {
public:
    using Row = List<T>;
    using Rows = List<Row>;

    OCell() = default;
    // Adopts `data` as the grid's row list.
    explicit OCell(Rows data) : _cell(std::move(data)) {}
    OCell(std::string_view data, std::string_view row, std::string_view column) {
        CreatCellByString(data, column, row, SplitOption::DropEmpty);
    }
    OCell(std::string_view data, std::string_view row, std::string_view column, SplitOption stringSplitOption) {
        CreatCellByString(data, column, row, stringSplitOption);
    }

    // The value at a place, for reading and writing: grid.Item(2, 1) = 5.
    decltype(auto) Item(std::int32_t rowNum, std::int32_t columnNum) { return At(rowNum, columnNum); }
    typename Row::const_reference Item(std::int32_t rowNum, std::int32_t columnNum) const {
        return const_cast<OCell*>(this)->At(rowNum, columnNum);
    }

    std::int32_t RowCount() const { return _cell.Count(); }
    std::int32_t ColumnCount() const { return _cell.empty() ? 0 : _cell.front().Count(); }

    // Appends `values` itself as the last row, under the width rule.
    void AddRow(Row values) {
        if (!_cell.empty() && !_cell.front().empty() && values.size() != _cell.front().size()) return;
        _cell.push_back(std::move(values));
    }
    // Copies the values into a new row, then as AddRow(row).
    // clang-format off
    template <class... V>
        requires(std::convertible_to<V, T> && ...)
    void AddRow(V&&... values) {
        // clang-format on
        Row row;
        row.reserve(sizeof...(V));
        (row.push_back(T(std::forward<V>(values))), ...);
        AddRow(std::move(row));
    }

    // Removes every row; the row list stays the same list.
    void Clear() { _cell.clear(); }
    void RemoveRowAt(std::int32_t rowNum) {
        CheckRow(rowNum);
        _cell.erase(static_cast<std::size_t>(rowNum - 1));
    }

    OCell SubTableByIndex(std::int32_t startRow) const {
        return OCell(detail::Window(_cell, std::int64_t{startRow} - 1, std::int64_t{RowCount()} - 1));
    }
    OCell SubTableByIndex(std::int32_t startRow, std::int32_t endRow) const {
        return OCell(detail::Window(_cell, std::int64_t{startRow} - 1, std::int64_t{endRow} - 1));
    }
    // The part of rows startRow .. startRow + count - 1 inside the grid.
    OCell SubTableByNum(std::int32_t startRow, std::int32_t count) const {
        return OCell(detail::Window(_cell, std::int64_t{startRow} - 1, std::int64_t{startRow} + count - 2));
    }

    // Grid text: `k` between values, `r` between rows.
    std::string CellToString(std::string_view k, std::string_view r) const {
        const Culture& culture = Culture::Current();
        return Write(k, r, [&](std::string& out, const T& v) { AppendText(out, v, culture); });
    }
    // The same with each value through the composite format `format` ("{0}" is the value).
    std::string CellToString(std::string_view k, std::string_view r, std::string_view format) const {
        const Culture& culture = Culture::Current();
        return Write(k, r, [&](std::string& out, const T& v) { AppendFormat(out, culture, format, v); });
    }

    // A new grid of every value converted to T2, row by row through AddRow (so rows of
    // another length than a non-empty first row are left out).
    template <class T2>
    OCell<T2> CellToType() const {
        const Culture& culture = Culture::Current();
        OCell<T2> result;
        for (const Row& row : _cell) {
            List<T2> converted;
            converted.reserve(row.size());
            for (const T& v : row) converted.push_back(ConvertValue<T2>(v, culture));
            result.AddRow(std::move(converted));
        }
        return result;
    }

    // The grid's own row list.
    Rows CellToList() const { return _cell; }

private:
    decltype(auto) At(std::int32_t rowNum, std::int32_t columnNum) {
        CheckRow(rowNum);
        Row& row = _cell.Items()[static_cast<std::size_t>(rowNum - 1)];
        if (columnNum < 1 || columnNum > row.Count()) throw IndexOutOfRangeError();
        return row.Items()[static_cast<std::size_t>(columnNum - 1)];
    }
    void CheckRow(std::int32_t rowNum) const {
        if (rowNum < 1 || rowNum > RowCount()) throw IndexOutOfRangeError();
    }

    void CreatCellByString(std::string_view data, std::string_view column, std::string_view row,
                           SplitOption stringSplitOption) {
        detail::ForEachGridRow<T>(data, row, column, stringSplitOption,
                                  [&](std::vector<T>& values) { AddRow(Row(std::move(values))); });
    }

    template <class AppendValue>
    std::string Write(std::string_view k, std::string_view r, AppendValue appendValue) const {
        std::string out;
        const std::size_t rows = _cell.size();
        for (std::size_t i = 0; i < rows; ++i) {
            const Row& row = _cell.Items()[i];
            const std::size_t n = row.size();
            for (std::size_t j = 0; j < n; ++j) {
                appendValue(out, row.Items()[j]);
                if (j + 1 < n) out += k;
            }
            if (i + 1 < rows) out += r;
        }
        return out;
    }

    Rows _cell;
};

}  // namespace Tarvex::Collections
