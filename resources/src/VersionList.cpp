/*
 * Stores each row's text cells back to back in large shared blocks, and keeps in the row one
 * pointer, three lengths and a pointer to a shared version string. Rows therefore depend on the
 * blocks and version strings of their own list: a copy adds every row again into its own storage,
 * while a move hands over the storage together with the rows. Replacing a row leaves its old bytes
 * in their block until Clear.
 */
#include "resources/VersionList.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

namespace QX {

VersionList::VersionList(const VersionList& other) {
    reserve(other.Count());
    for (const auto& [path, row] : other) Add(row.Part(), path, row.Key(), row.Size(), row.Ver());
}

// The copy is complete before it is moved in, so a copy that throws leaves this list as it was.
VersionList& VersionList::operator=(const VersionList& other) {
    if (this != &other) *this = VersionList(other);
    return *this;
}

VersionList::VersionList(VersionList&& other) noexcept
    : _blocks(std::move(other._blocks)),
      _next(std::exchange(other._next, nullptr)),
      _room(std::exchange(other._room, 0)),
      _vers(std::move(other._vers)),
      _rows(std::move(other._rows)) {
    // Moved-from containers have no promised contents, so this makes the source a properly empty
    // list.
    other.Clear();
}

VersionList& VersionList::operator=(VersionList&& other) noexcept {
    if (this != &other) {
        Clear();
        _blocks = std::move(other._blocks);
        _next = std::exchange(other._next, nullptr);
        _room = std::exchange(other._room, 0);
        _vers = std::move(other._vers);
        _rows = std::move(other._rows);
        other.Clear();
    }
    return *this;
}

void VersionList::Add(std::string_view part, std::string_view path, std::string_view key, std::int32_t size,
                      const std::string& ver) {
    constexpr std::size_t Longest = std::numeric_limits<std::uint32_t>::max();
    // The lengths are kept in 32 bits; a longer cell would be cut by the casts below.
    if (part.size() > Longest || path.size() > Longest || key.size() > Longest)
        throw std::length_error("VersionList: a cell is longer than 4 GiB");
    Row row;
    row._text = Store(part, path, key);
    row._part = static_cast<std::uint32_t>(part.size());
    row._path = static_cast<std::uint32_t>(path.size());
    row._key = static_cast<std::uint32_t>(key.size());
    row._size = size;
    row._ver = VerOf(ver);
    _rows.insert_or_assign(row.Path(), row);
}

void VersionList::Add(std::string_view path, const NUpdateDataItem& item) {
    if (path != item.Path)
        throw std::invalid_argument("VersionList: a row is stored under its own path, not '" + std::string(path) + "'");
    Add(item);
}

void VersionList::Clear() {
    // Rows go first, since they point into the blocks and version strings.
    _rows.clear();
    _blocks.clear();
    _next = nullptr;
    _room = 0;
    _vers.clear();
}

// Part "ab", path "c/d" and key "ef" become "abc/def", with the path at offset 2, length 3.
const char* VersionList::Store(std::string_view part, std::string_view path, std::string_view key) {
    const std::size_t bytes = part.size() + path.size() + key.size();
    // A row is never split: with 10 bytes left, a 12-byte row starts a new block and those 10 stay
    // unused.
    if (bytes > _room) {
        // A row longer than a block has a block of its own.
        const std::size_t size = std::max(bytes, BlockBytes);
        _blocks.push_back(std::make_unique_for_overwrite<char[]>(size));
        _next = _blocks.back().get();
        _room = size;
    }
    char* const at = _next;
    char* to = at;
    for (std::string_view cell : {part, path, key}) {
        if (cell.empty()) continue;  // an empty view may have no bytes to copy from
        std::memcpy(to, cell.data(), cell.size());
        to += cell.size();
    }
    _next = to;
    _room -= bytes;
    return at;
}

const std::string* VersionList::VerOf(const std::string& ver) {
    // A list holds rows of a few versions at most: the latest is the likeliest.
    for (auto it = _vers.rbegin(); it != _vers.rend(); ++it)
        if (**it == ver) return it->get();
    // Each string has its own allocation, so pointers held by rows survive growth of _vers.
    return _vers.emplace_back(std::make_unique<std::string>(ver)).get();
}

}  // namespace QX
