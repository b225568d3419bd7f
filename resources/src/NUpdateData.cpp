#include "resources/NUpdateData.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <memory>
#include <stdexcept>
#include <utility>

#include "ListRows.h"
#include "UpdateFiles.h"
#include "engine/services/Log.h"
#include "resources/NResBase.h"
#include "resources/NUpdate.h"
#include "zutil/ZString.h"
#include "zutil/ZlibCompress.h"

namespace QX {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// A decimal 32-bit number (blanks around it and a sign allowed), or 0 when it does not read.
std::int32_t NumberOrZero(std::string_view s) {
    s = Trim(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    std::int32_t n = 0;
    if (s.empty() || s.front() == '+') return 0;
    auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), n, 10);
    return error == std::errc() && end == s.data() + s.size() ? n : 0;
}

// Path order of the installed list: the invariant culture's order for the characters paths are
// made of. First the characters by their primary weight, letters without regard to case (control
// characters ignored); on a tie lower case before upper case; last the plain byte order.
// White space, then punctuation and symbols in the culture's order, then digits, then letters;
// anything beyond ASCII after all of them, by code point (the UTF-8 byte order).
struct PathOrder {
    std::array<std::uint16_t, 256> primary{};

    PathOrder() {
        std::uint16_t next = 1;
        for (unsigned char c : std::string_view("\t\n\v\f\r _-,;:!?.'\"()[]{}@*/\\&#%`^+<=>|~$0123456789"))
            primary[c] = next++;
        for (unsigned char c = 'a'; c <= 'z'; ++c) {
            primary[c] = next;
            primary[c - 'a' + 'A'] = next++;
        }
        for (int c = 0x80; c < 0x100; ++c) primary[static_cast<size_t>(c)] = next++;
    }

    // Compares the non-ignorable characters by weight, then (tertiary) by case.
    template <class Weight>
    static int CompareBy(std::string_view a, std::string_view b, Weight weight) {
        size_t i = 0, j = 0;
        for (;;) {
            while (i < a.size() && weight(a[i]) == 0) ++i;
            while (j < b.size() && weight(b[j]) == 0) ++j;
            if (i == a.size() || j == b.size()) return (i == a.size() ? 0 : 1) - (j == b.size() ? 0 : 1);
            auto wa = weight(a[i]), wb = weight(b[j]);
            if (wa != wb) return wa < wb ? -1 : 1;
            ++i;
            ++j;
        }
    }

    bool Less(std::string_view a, std::string_view b) const {
        auto w = [this](char c) { return primary[static_cast<unsigned char>(c)]; };
        if (int c = CompareBy(a, b, w)) return c < 0;
        auto t = [this](char c) -> int {
            if (primary[static_cast<unsigned char>(c)] == 0) return 0;
            return c >= 'A' && c <= 'Z' ? 2 : 1;
        };
        if (int c = CompareBy(a, b, t)) return c < 0;
        return a < b;
    }
};

// The bytes of a list file as text: UTF-8, taken as they are.
std::string_view AsText(const Bytes& bytes) {
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The version of the local lists' rows.
const std::string NoVersion;

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// A new list from the bytes of a list file: empty for no bytes, for bytes that do not inflate,
// and for text that does not read (which is logged).
void FillList(NUpdateData::Items& list, const std::optional<std::vector<std::uint8_t>>& bytes, const char* name) {
    if (!bytes) return;
    auto inflated = ZlibCompress::DecompressBytes(*bytes);
    if (!inflated) return;
    // Stored as read; the list is new, so a row that does not read empties it again.
    try {
        detail::ForEachRow(AsText(*inflated), [&](const detail::RowCells& row) {
            list.Add(row.part, row.path, row.key, row.size, NoVersion);
        });
    } catch (const std::exception& e) {
        list.Clear();
        // Counted as empty, so that the update goes on and fetches whatever differs.
        Engine::Log::Error(std::string("NUpdateData: ") + name + " does not read and counts as empty: " + e.what());
    }
}

}  // namespace

// ---- CsVer ----

CsVer::CsVer(const std::string& ver) : _ver(Trim(ver)) {
    std::vector<std::string_view> parts;
    std::string_view rest = _ver;
    for (;;) {
        size_t dot = rest.find('.');
        parts.push_back(rest.substr(0, dot));
        if (dot == std::string_view::npos) break;
        rest.remove_prefix(dot + 1);
    }
    if (parts.size() != 3) return;
    _v1 = parts[0];
    _v2 = parts[1];
    _v3 = parts[2];
    if (!ZString::IsNum(_v3)) return;
    _n1 = NumberOrZero(_v1);
    _n2 = NumberOrZero(_v2);
    _n3 = NumberOrZero(_v3);
    _verB = _v1 + "." + _v2;
}

// ---- NUpdateData ----

bool NUpdateData::IsInsidePath(const std::string& path) {
    if (path.empty()) return false;
    if (std::any_of(path.begin(), path.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }))
        return false;
    std::string p = path;
    std::replace(p.begin(), p.end(), '\\', '/');
    // clang-format off
    if (p.front() == '/') return false;                                       // absolute
    if (p.size() >= 2 && p[1] == ':') return false;                           // a drive letter
    for (size_t from = 0; from <= p.size();) {
        // clang-format on
        size_t slash = p.find('/', from);
        if (slash == std::string::npos) slash = p.size();
        if (std::string_view(p).substr(from, slash - from) == "..") return false;  // climbs out
        from = slash + 1;
    }
    return true;
}

std::optional<std::string> NUpdateData::WhyNotFetched(const std::string& path) {
    if (!IsInsidePath(path)) return "its path leaves the content folder";
    std::string p = path;
    std::replace(p.begin(), p.end(), '\\', '/');
    // The names, "." and empty ones passed over: what the file system makes of the path.
    std::vector<std::string_view> names;
    bool overlong = false;
    for (size_t from = 0; from <= p.size();) {
        size_t slash = p.find('/', from);
        if (slash == std::string::npos) slash = p.size();
        const std::string_view name = std::string_view(p).substr(from, slash - from);
        overlong |= name.size() > MaxNameBytes.load();
        if (!name.empty() && name != ".") names.push_back(name);
        from = slash + 1;
    }
    static constexpr std::string_view OwnFiles[] = {"verID.txt", "verPart.txt", "verDataNew.bytes", UnrecordedList};
    if (!names.empty() && EqualsNoCase(names.front(), "download0")) return "it names the update's own download folder";
    if (names.size() == 1)
        for (std::string_view own : OwnFiles)
            if (EqualsNoCase(names.front(), own)) return "it names the update's own file " + std::string(own);
    if (p.back() == '/' || p == "." || p.ends_with("/."))
        return "its path names a folder, which no file can be written as";
    if (overlong) return "a name in its path is longer than " + std::to_string(MaxNameBytes.load()) + " bytes";
    if (NUpdate::GetDownloadDir().size() + p.size() > MaxPathBytes.load())
        return "its path, below the download folder, is longer than " + std::to_string(MaxPathBytes.load()) + " bytes";
    return std::nullopt;
}

void NUpdateData::AddDataItem_Up(const std::string& s, const std::string& ver, const std::vector<std::string>& parts) {
    // The whole text is read once before anything is added, so that a malformed row adds
    // nothing; the rows are then stored as they are read, never all held a second time.
    size_t rows = 0;
    detail::ForEachRow(s, [&rows](const detail::RowCells&) { ++rows; });
    _dataUp.reserve(_dataUp.Count() + rows);
    std::string path;
    detail::ForEachRow(s, [&](const detail::RowCells& row) {
        if (!parts.empty() && std::find(parts.begin(), parts.end(), row.part) == parts.end()) return;
        // A row from outside must never reach outside the download or persistent folder.
        path.assign(row.path);
        if (auto why = WhyNotFetched(path)) {
            std::string shown =
                NUpdateDataItem{std::string(row.part), path, std::string(row.key), row.size, ver}.ToString();
            for (char& c : shown)
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
            Engine::Log::Error("NUpdateData: a row is skipped because " + *why + ": " + shown);
            return;
        }
        _dataUp.Add(row.part, row.path, row.key, row.size, ver);
    });
}

void NUpdateData::GetVerData_Old(std::function<void()> endFn) {
    if (!endFn) throw std::invalid_argument("NUpdateData.GetVerData_Old: endFn is empty");
    // Held while the loads run when the object is shared (NUpdate holds it so).
    auto keep = weak_from_this().lock();
    NResBase::Load_Bytes(
        "verData.bytes", NResPathType::StreamingAssets,
        [this, keep, endFn = std::move(endFn)](std::optional<std::vector<std::uint8_t>> shipped) mutable {
            _dataLocal.emplace();
            FillList(*_dataLocal, shipped, "verData.bytes");
            NResBase::Load_Bytes(
                "verDataNew.bytes", NResPathType::PersistentDataPath,
                [this, keep, endFn = std::move(endFn)](std::optional<std::vector<std::uint8_t>> installed) {
                    _dataLocalNew.emplace();
                    FillList(*_dataLocalNew, installed, "verDataNew.bytes");
                    _unrecorded = detail::ReadUnrecorded();
                    endFn();
                });
        });
}

void NUpdateData::GetUpdateDatas(std::function<void()> endFn) {
    if (!endFn) throw std::invalid_argument("NUpdateData.GetUpdateDatas: endFn is empty");
    auto keep = weak_from_this().lock();
    GetVerData_Old([this, keep, endFn = std::move(endFn)] {
        _data.clear();
        _dataDt.Clear();
        const VersionList& installed = *_dataLocalNew;
        const VersionList& shipped = *_dataLocal;
        // Marked first and stored in one go, so that the fetch list takes only the room of its
        // rows (a list of a hundred thousand rows would leave a third of them spare).
        size_t place = 0;
        for (const auto& [path, up] : _dataUp) {
            bool fetch;
            if (!_unrecorded.empty() && _unrecorded.contains(std::string(path)) &&
                detail::PersistentCopyExists(std::string(path))) {
                fetch = true;  // put in place without being recorded: the lists cannot tell what it is
            } else if (const VersionList::Row* own = installed.Find(path)) {
                fetch = own->Key() != up.Key();  // the installed list decides
            } else {
                const VersionList::Row* at = shipped.Find(path);
                fetch = !at || at->Key() != up.Key();
            }
            if (fetch) _dataDt.Mark(place);
            ++place;
        }
        _data.reserve(_dataDt.Count());
        place = 0;
        for (const auto& [path, up] : _dataUp)
            if (_dataDt.Marked(place++)) _data.push_back(up.Item());
        endFn();
    });
}

Bytes NUpdateData::GetNewVerData() {
    if (!_dataLocalNew) throw std::logic_error("NUpdateData.GetNewVerData: the local lists have not been read");
    static const PathOrder order;
    // _data in path order (stable: of rows of one path the later stays later), sorted through
    // their indices and then put in place, so that no second copy of the rows is made.
    std::vector<std::uint32_t> sorted(_data.size());
    for (size_t i = 0; i < sorted.size(); ++i) sorted[i] = static_cast<std::uint32_t>(i);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return order.Less(_data[a].Path, _data[b].Path); });
    for (size_t i = 0; i < sorted.size(); ++i) {
        // The cycle through i: position j takes the row at sorted[j], until it comes back to i.
        if (sorted[i] == i) continue;
        NUpdateDataItem first = std::move(_data[i]);
        size_t j = i;
        while (sorted[j] != i) {
            const size_t from = sorted[j];
            _data[j] = std::move(_data[from]);
            sorted[j] = static_cast<std::uint32_t>(j);
            j = from;
        }
        _data[j] = std::move(first);
        sorted[j] = static_cast<std::uint32_t>(j);
    }
    // The row of _data for a path: the last one of that path.
    auto newRow = [&](std::string_view path) -> const NUpdateDataItem* {
        auto it =
            std::upper_bound(_data.begin(), _data.end(), path,
                             [](std::string_view p, const NUpdateDataItem& item) { return order.Less(p, item.Path); });
        return it != _data.begin() && (it - 1)->Path == path ? &*(it - 1) : nullptr;
    };
    // The text is written straight from the two lists into the compressed stream, a part at a
    // time: the installed rows in their order, each replaced by its new row, then the new paths
    // in path order. Only the compressed list is ever held whole.
    constexpr size_t PartBytes = 64 * 1024;
    ZlibCompress::Deflater deflater;
    std::string text;
    text.reserve(PartBytes + 1024);
    auto append = [&](std::string_view part, std::string_view path, std::string_view key, std::int32_t size) {
        text.append(part).append(1, '|').append(path).append(1, '|').append(key).append(1, '|');
        text.append(std::to_string(size)).append("\r\n");
        if (text.size() < PartBytes) return;
        deflater.Write(BytesView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
        text.clear();
    };
    for (const auto& [path, row] : *_dataLocalNew) {
        if (const NUpdateDataItem* replaced = newRow(path))
            append(replaced->Part, replaced->Path, replaced->Key, replaced->Size);
        else
            append(row.Part(), path, row.Key(), row.Size());
    }
    for (size_t i = 0; i < _data.size(); ++i) {
        const NUpdateDataItem& item = _data[i];
        if (i + 1 < _data.size() && _data[i + 1].Path == item.Path) continue;  // the last of a path counts
        if (!_dataLocalNew->ContainsKey(item.Path)) append(item.Part, item.Path, item.Key, item.Size);
    }
    deflater.Write(BytesView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    return deflater.Finish();
}

std::string NUpdateData::GetNewApkUrl() const {
    if (_verBigUrl.starts_with("http")) return _verBigUrl;
    return _verUrl + _verBigUrl;
}

std::string NUpdateData::ToAscii(std::string_view text) {
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        // The length of a well-formed UTF-8 sequence from its lead byte; anything else is one
        // byte that stands for itself.
        size_t length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 1;
        bool wellFormed = length > 1 && i + length <= text.size();
        for (size_t k = 1; wellFormed && k < length; ++k)
            wellFormed = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        if (!wellFormed) length = 1;
        out.append(length == 4 ? 2 : 1, '?');  // a character beyond the basic plane is two UTF-16 units
        i += length;
    }
    return out;
}

Bytes NUpdateData::EncodeList(std::string_view text) {
    return ZlibCompress::CompressBytes(BytesView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace QX
