#pragma once
// A version list as the update holds it: rows in the order they were first added, found by
// path, each row's text kept once.
//
// The part, path and key of every row are stored end to end in blocks that never move; a row is
// a few numbers pointing into them, and the index by path views the stored path. A list of a
// hundred thousand rows so costs about a hundred and twenty bytes a row, where a map of
// NUpdateDataItem values costs some three hundred (a list runs to a hundred thousand rows, and
// an update holds three of them). Storing under a present path replaces the row in its place;
// the replaced text stays stored until the list is cleared.
//
// Not thread-safe; a list that nobody changes may be read by any thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "resources/NUpdateDataItem.h"
#include "zutil/OrderedMap.h"

namespace QX {

class VersionList {
public:
    // One row: views into the list's text, valid until the list is cleared or destroyed (adding
    // rows leaves them valid, and so does moving the list).
    class Row {
    public:
        std::string_view Part() const { return {_text, _part}; }
        std::string_view Path() const { return {_text + _part, _path}; }
        std::string_view Key() const { return {_text + _part + _path, _key}; }
        std::int32_t Size() const { return _size; }
        const std::string& Ver() const { return *_ver; }
        // The row as a value of its own.
        NUpdateDataItem Item() const {
            return {std::string(Part()), std::string(Path()), std::string(Key()), _size, *_ver};
        }

    private:
        friend class VersionList;
        const char* _text = nullptr;  // the part, the path and the key, end to end
        std::uint32_t _part = 0, _path = 0, _key = 0;
        std::int32_t _size = 0;
        const std::string* _ver = nullptr;
    };
    using Entries = OrderedMap<std::string_view, Row>;  // by path, in order
    using const_iterator = Entries::const_iterator;

    VersionList() = default;
    // A copy stores the rows again, in its own blocks.
    VersionList(const VersionList& other);
    VersionList& operator=(const VersionList& other);
    // A moved-from list is empty.
    VersionList(VersionList&& other) noexcept;
    VersionList& operator=(VersionList&& other) noexcept;

    // Stores a row under its path: a new path goes last, a present one keeps its place.
    void Add(std::string_view part, std::string_view path, std::string_view key, std::int32_t size,
             const std::string& ver);
    void Add(const NUpdateDataItem& item) { Add(item.Part, item.Path, item.Key, item.Size, item.Ver); }
    // As a dictionary of rows by path: the path is the row's own (std::invalid_argument otherwise).
    void Add(std::string_view path, const NUpdateDataItem& item);

    const_iterator begin() const { return _rows.begin(); }
    const_iterator end() const { return _rows.end(); }
    const_iterator find(std::string_view path) const { return _rows.find(path); }
    // The row of a path, or null.
    const Row* Find(std::string_view path) const {
        const auto it = _rows.find(path);
        return it == _rows.end() ? nullptr : &it->second;
    }
    // A copy of the row of a path, or nothing when the path is absent.
    std::optional<NUpdateDataItem> operator[](std::string_view path) const {
        const Row* row = Find(path);
        return row ? std::optional<NUpdateDataItem>(row->Item()) : std::nullopt;
    }
    // Copies the row of a path into out; false (out untouched) when the path is absent.
    bool TryGet(std::string_view path, NUpdateDataItem& out) const {
        const Row* row = Find(path);
        if (row) out = row->Item();
        return row != nullptr;
    }
    bool ContainsKey(std::string_view path) const { return _rows.contains(path); }
    std::size_t Count() const { return _rows.size(); }
    // Removes the row of a path, keeping the order of the others (its text stays stored).
    bool Remove(std::string_view path) { return _rows.erase(path) != 0; }
    void Clear();
    // Room for n rows without growing the index.
    void reserve(std::size_t n) { _rows.reserve(n); }

private:
    // Copies bytes into the blocks; where they now are.
    const char* Store(std::string_view part, std::string_view path, std::string_view key);
    const std::string* VerOf(const std::string& ver);

    static constexpr std::size_t BlockBytes = 64 * 1024;
    std::vector<std::unique_ptr<char[]>> _blocks;
    char* _next = nullptr;                            // where the last block's free bytes begin
    std::size_t _room = 0;                            // and how many there are
    std::vector<std::unique_ptr<std::string>> _vers;  // the rows' distinct versions, which never move
    Entries _rows;
};

}  // namespace QX
