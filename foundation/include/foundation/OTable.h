#pragma once
// OTable<TKey, TValue>: a table whose columns are named by keys. It holds the list of keys in
// column order (`_keys`) and a map from each key to its column of values (`_table`); a row
// is the values at one position of every column. Rows and columns are numbered from 1.
// ColumnCount is the number of keys, RowCount the length of the first key's column; the
// operations keep every listed column at the same length.
//
// Sharing. An OTable is a handle: copies share its keys and columns. The key list given to a
// constructor or to InitTable is adopted (Keys() hands it out), and a sub-table uses its
// source's key list itself, so the minus operator (which removes a column in place) takes the
// column out of every table that shares the list; those keep their own column in their map,
// reachable by key, but no longer count it. Columns are each table's own. Callers change the
// key list only through the minus operator: a key added to it from outside has no column, and
// the next operation that reads that column throws KeyNotFoundError.
//
// Delimited table text: a header line of the keys joined by the column separator, the row
// separator, then the rows (values in key order joined by the column separator, rows joined
// by the row separator, nothing after the last). With a header and no rows the text is the
// header and one row separator; without a header it is the body alone ("" without rows).
// Reading takes the header as the text before the first row separator and the body as the
// text after it (no row separator: no keys, no rows); both are split with the text split
// (DropEmpty unless said, so empty keys and values vanish and shift the rest) and converted
// (Convert.h). The body is read as a grid (OCell.h): a row is kept only when it has as many
// values as there are keys and, unless the first body row is empty, as the first body row.
//
// Errors: a missing key throws KeyNotFoundError; a row or column outside the table
// IndexOutOfRangeError (RemoveRowAt then removes nothing); a repeated key DuplicateKeyError
// (after the keys before it got their columns); a piece that does not convert the
// conversion's error (no table results); a bad composite format FormatError. A row of the
// wrong width given to AddRow is ignored. No lock: a table, and every table sharing its key
// list, is used from one thread at a time.

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Convert.h"
#include "foundation/Dictionary.h"
#include "foundation/Errors.h"
#include "foundation/Format.h"
#include "foundation/List.h"
#include "foundation/OCell.h"
#include "foundation/OList.h"
#include "foundation/TextSplit.h"

namespace Tarvex::Collections {

template <class TKey, class TValue>
class OTable {
public:
    using Column = List<TValue>;

    explicit OTable(List<TKey> keys) { InitTable(std::move(keys)); }
    OTable(List<TKey> keys, const OCell<TValue>& datas) {
        InitTable(std::move(keys));
        AddRows(datas);
    }
    OTable(List<TKey> keys, const List<List<TValue>>& datas) {
        InitTable(std::move(keys));
        AddRows(datas);
    }
    OTable(std::string_view allinfo, std::string_view rowSub, std::string_view columnSub) {
        CreatTableByString(allinfo, rowSub, columnSub, SplitOption::DropEmpty);
    }
    OTable(std::string_view allinfo, std::string_view rowSub, std::string_view columnSub,
           SplitOption stringSplitOption) {
        CreatTableByString(allinfo, rowSub, columnSub, stringSplitOption);
    }

    // Adopts `keys` as the key list, then adds a new empty column for each key in order.
    void InitTable(List<TKey> keys) {
        _keys = std::move(keys);
        for (const TKey& key : _keys) _table.Add(key, Column());
    }

    List<TKey> Keys() const { return _keys; }
    std::int32_t ColumnCount() const { return _keys.Count(); }
    std::int32_t RowCount() const { return _keys.empty() ? 0 : ColumnOf(_keys[0]).Count(); }

    // Appends value i to the column of key i when the row has exactly ColumnCount values.
    void AddRow(const List<TValue>& rowValue) {
        if (rowValue.size() != _keys.size()) return;
        for (std::size_t i = 0; i < _keys.size(); ++i) ColumnOf(_keys[i]).push_back(rowValue[i]);
    }
    void AddRows(const List<List<TValue>>& rowDatas) {
        for (const auto& row : rowDatas) AddRow(row);
    }
    void AddRows(const OCell<TValue>& rowData) { AddRows(rowData.CellToList()); }

    void RemoveRowAt(std::int32_t rowNum) {
        CheckRow(rowNum);
        for (const TKey& key : _keys) ColumnOf(key).erase(static_cast<std::size_t>(rowNum - 1));
    }
    // Empties every listed column; the keys stay.
    void Clear() {
        for (const TKey& key : _keys) ColumnOf(key).clear();
    }

    List<TValue> GetRow(std::int32_t rowNum) const {
        List<TValue> row;
        for (const TKey& key : _keys) row.push_back(const_cast<OTable*>(this)->KeyItem(key, rowNum));
        return row;
    }

    // The value of column `key` at a row, for reading and writing: table.Item("a", 2) = 3.
    // clang-format off
    template <class K>
        requires std::convertible_to<const K&, TKey>
    decltype(auto) Item(const K& key, std::int32_t rowNum) {
        return KeyItem(TKey(key), rowNum);
    }
    template <class K>
        requires std::convertible_to<const K&, TKey>
    typename Column::const_reference Item(const K& key, std::int32_t rowNum) const {
        // clang-format on
        return const_cast<OTable*>(this)->KeyItem(TKey(key), rowNum);
    }
    // The value of the column of the columnNum-th key at a row. With integer keys, two numbers
    // name a row and a column.
    decltype(auto) Item(std::int32_t rowNum, std::int32_t columnNum) {
        if (columnNum < 1 || columnNum > ColumnCount()) throw IndexOutOfRangeError();
        return KeyItem(_keys[static_cast<std::size_t>(columnNum - 1)], rowNum);
    }
    typename Column::const_reference Item(std::int32_t rowNum, std::int32_t columnNum) const {
        return const_cast<OTable*>(this)->Item(rowNum, columnNum);
    }

    OTable SubTableByIndex(std::int32_t startRow) const { return Sub(std::int64_t{startRow} - 1, INT64_MAX); }
    OTable SubTableByIndex(std::int32_t startRow, std::int32_t endRow) const {
        return Sub(std::int64_t{startRow} - 1, std::int64_t{endRow} - 1);
    }
    OTable SubTableByNum(std::int32_t startRow, std::int32_t count) const {
        return Sub(std::int64_t{startRow} - 1, std::int64_t{startRow} + count - 2);
    }

    // Delimited table text with `k` between values and `r` between lines; `hasTitle` writes
    // the header line first. A table without keys gives "".
    std::string TableToString(std::string_view k, std::string_view r, bool hasTitle = false) const {
        const Culture& culture = Culture::Current();
        return Write(k, r, hasTitle, [&](std::string& out, const auto& v) { AppendText(out, v, culture); });
    }
    // The same with every key and value through the composite format `format`.
    std::string TableToString(std::string_view k, std::string_view r, std::string_view format,
                              bool hasTitle = false) const {
        const Culture& culture = Culture::Current();
        return Write(k, r, hasTitle, [&](std::string& out, const auto& v) { AppendFormat(out, culture, format, v); });
    }
    std::string TableToString(std::string_view k, std::string_view r, const char* format, bool hasTitle = false) const {
        return TableToString(k, r, std::string_view(format), hasTitle);
    }

    // A new table of converted keys and values; the i-th column becomes the i-th new column.
    template <class TKey2, class TValue2>
    OTable<TKey2, TValue2> TableToType() const {
        List<TKey2> keys;
        OList::ListToType(_keys, keys);
        OTable<TKey2, TValue2> result(keys);
        for (std::size_t i = 0; i < keys.size(); ++i) {
            List<TValue2> column;
            OList::ListToType(ColumnOf(_keys[i]), column);
            result._table.Set(keys[i], column);
        }
        return result;
    }

    OCell<TValue> TableToCell() const {
        OCell<TValue> cell;
        for (std::int32_t row = 1; row <= RowCount(); ++row) cell.AddRow(GetRow(row));
        return cell;
    }

    // Removes the column `t2` from `t1` in place (from the key list, which may be shared, and
    // from t1's map) and returns `t1` itself. A key the table lacks changes nothing.
    friend OTable& operator-(OTable& t1, const TKey& t2) {
        auto& keys = t1._keys.Items();
        for (auto it = keys.begin(); it != keys.end(); ++it) {
            if (*it == t2) {
                keys.erase(it);
                break;
            }
        }
        t1._table.Remove(t2);
        return t1;
    }

private:
    template <class, class>
    friend class OTable;

    decltype(auto) KeyItem(const TKey& key, std::int32_t rowNum) {
        Column& column = ColumnOf(key);
        if (rowNum < 1 || rowNum > column.Count()) throw IndexOutOfRangeError();
        return column.Items()[static_cast<std::size_t>(rowNum - 1)];
    }
    Column& ColumnOf(const TKey& key) const { return const_cast<Column&>(_table.At(key)); }
    void CheckRow(std::int32_t rowNum) const {
        if (rowNum < 1 || rowNum > RowCount()) throw IndexOutOfRangeError();
    }

    OTable Sub(std::int64_t start, std::int64_t end) const {
        OTable result(_keys);
        for (const TKey& key : _keys) result._table.Set(key, detail::Window(ColumnOf(key), start, end));
        return result;
    }

    void CreatTableByString(std::string_view allinfo, std::string_view rowSub, std::string_view columnSub,
                            SplitOption stringSplitOption) {
        const std::size_t at = rowSub.empty() ? std::string_view::npos : allinfo.find(rowSub);
        if (at == std::string_view::npos) return;
        InitTable(OList::CreateList<TKey>(allinfo.substr(0, at), columnSub, stringSplitOption));
        // The body read as a grid, then added row by row: a row is kept when it has as many
        // values as the keys and as the first body row (unless that row is empty).
        std::vector<std::vector<TValue>*> columns;
        for (const TKey& key : _keys) columns.push_back(&ColumnOf(key).Items());
        bool first = true;
        std::size_t gridWidth = 0;
        detail::ForEachGridRow<TValue>(allinfo.substr(at + rowSub.size()), rowSub, columnSub, stringSplitOption,
                                       [&](std::vector<TValue>& values) {
                                           if (first) gridWidth = values.size(), first = false;
                                           if (gridWidth != 0 && values.size() != gridWidth) return;
                                           if (values.size() != columns.size()) return;
                                           for (std::size_t i = 0; i < columns.size(); ++i)
                                               columns[i]->push_back(std::move(values[i]));
                                       });
    }

    template <class AppendValue>
    std::string Write(std::string_view k, std::string_view r, bool hasTitle, AppendValue appendValue) const {
        std::string out;
        if (_keys.empty()) return out;
        if (hasTitle) {
            for (std::size_t i = 0; i < _keys.size(); ++i) {
                if (i > 0) out += k;
                appendValue(out, _keys[i]);
            }
            out += r;
        }
        std::vector<const Column*> columns;
        for (const TKey& key : _keys) columns.push_back(&ColumnOf(key));
        const std::int32_t rows = RowCount();
        for (std::int32_t row = 0; row < rows; ++row) {
            if (row > 0) out += r;
            for (std::size_t i = 0; i < columns.size(); ++i) {
                if (i > 0) out += k;
                appendValue(out, (*columns[i])[static_cast<std::size_t>(row)]);
            }
        }
        return out;
    }

    List<TKey> _keys;
    Dictionary<TKey, Column> _table;
};

}  // namespace Tarvex::Collections
