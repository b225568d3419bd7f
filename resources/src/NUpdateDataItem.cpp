#include "resources/NUpdateDataItem.h"

#include <charconv>
#include <cstring>
#include <stdexcept>

#include "ListRows.h"
#include "engine/net/Url.h"
#include "resources/NUpdate.h"

namespace QX {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// A decimal 32-bit number, blanks around it and a sign allowed.
bool ReadInt32(std::string_view s, std::int32_t& out) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty() || s.front() == '+') return false;
    auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), out, 10);
    return error == std::errc() && end == s.data() + s.size();
}

// A row as an error message shows it: on one line, and not beyond 100 characters (a list
// without "\r\n" is one row of its whole length).
std::string Shown(std::string_view row) {
    constexpr size_t Longest = 100;
    std::string shown(row.substr(0, Longest));
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    if (row.size() > Longest) shown += "...";
    return shown;
}

}  // namespace

namespace detail {

void ForEachRow(std::string_view s, const std::function<void(const RowCells&)>& take) {
    // A list saved with a byte-order mark: the mark is no part of the first row's part name
    // (kept, the first row would be filtered out of every part and never fetched).
    if (s.starts_with("\xEF\xBB\xBF")) s.remove_prefix(3);
    // Rows cut at "\r\n" (empty ones dropped), cells at "|"; cut here directly rather than into
    // lists of cells, since lists run to a hundred thousand rows.
    const char* const end = s.data() + s.size();
    const char* row = s.data();
    while (row < end) {
        const char* rowEnd = row;
        for (;;) {
            rowEnd = static_cast<const char*>(std::memchr(rowEnd, '\r', static_cast<size_t>(end - rowEnd)));
            if (!rowEnd) {
                rowEnd = end;
                break;
            }
            if (rowEnd + 1 < end && rowEnd[1] == '\n') break;
            ++rowEnd;  // a lone "\r" belongs to the row
        }
        if (rowEnd != row) {
            std::string_view line(row, static_cast<size_t>(rowEnd - row));
            std::string_view cells[4];
            size_t count = 0;
            size_t from = 0;
            while (count < 4) {
                size_t bar = line.find('|', from);
                cells[count++] = line.substr(from, bar == std::string_view::npos ? std::string_view::npos : bar - from);
                if (bar == std::string_view::npos) break;
                from = bar + 1;
            }
            RowCells read{cells[0], cells[1], cells[2]};
            if (count < 4 || !ReadInt32(cells[3], read.size))
                throw std::invalid_argument("version list: a row does not read: " + Shown(line));
            take(read);
        }
        row = rowEnd == end ? end : rowEnd + 2;
    }
}

}  // namespace detail

std::vector<NUpdateDataItem> NUpdateDataItem::Read(std::string_view s, const std::string& ver) {
    std::vector<NUpdateDataItem> items;
    detail::ForEachRow(s, [&](const detail::RowCells& row) {
        items.push_back({std::string(row.part), std::string(row.path), std::string(row.key), row.size, ver});
    });
    return items;
}

std::string NUpdateDataItem::ToString() const {
    std::string row;
    const std::string size = std::to_string(Size);
    row.reserve(Part.size() + Path.size() + Key.size() + size.size() + 3);
    row.append(Part).append(1, '|').append(Path).append(1, '|').append(Key).append(1, '|').append(size);
    return row;
}

std::string NUpdateDataItem::URL() const { return Ver + "/" + Part + "/" + Path; }

std::string NUpdateDataItem::EscapedURL() const {
    using Engine::Url::EscapePath;
    return EscapePath(Ver) + "/" + EscapePath(Part) + "/" + EscapePath(Path);
}

std::string NUpdateDataItem::EscapedPlayTimeURL() const {
    using Engine::Url::EscapePath;
    return EscapePath(Ver) + "/" + EscapePath(Path);
}

std::string NUpdateDataItem::TempPath() const { return NUpdate::GetDownloadDir() + Path; }

}  // namespace QX
