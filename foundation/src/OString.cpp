#include "foundation/OString.h"

#include "engine/detail/Hex.h"
#include "foundation/Convert.h"
#include "foundation/Errors.h"
#include "foundation/TextSplit.h"
#include "foundation/Utf16.h"

namespace Tarvex::Collections {

namespace {

using Engine::detail::HexValue;
constexpr std::size_t npos = std::string_view::npos;

// The text after the first `start`, or all of it when `start` is absent.
std::string_view After(std::string_view info, std::string_view start) {
    std::size_t at = info.find(start);
    if (at == npos) return info;
    return info.substr(at + start.size());
}

bool IsAsciiWordChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// A scalar conversion of text that may be null (null gives T's zero).
template <class T>
T Scalar(std::optional<std::string_view> s) {
    return s ? ConvertValue<T>(*s) : T{};
}

// Each piece of `s` cut at every `p` (empty pieces kept) through `make`; none for null or empty.
template <class T, class Make>
List<T> Pieces(std::optional<std::string_view> s, std::string_view p, Make make) {
    List<T> list;
    if (!s || s->empty()) return list;
    ForEachPiece(*s, p, SplitOption::KeepEmpty, [&](std::string_view piece) { list.push_back(make(piece)); });
    return list;
}

}  // namespace

std::string OString::Substring(std::string_view info, std::string_view start) {
    // A start marker that does not occur leaves the whole text (the first form of this
    // helper dropped start.size() leading characters instead).
    return std::string(After(info, start));
}

std::string OString::Substring(std::string_view info, std::string_view start, std::string_view end) {
    std::string_view rest = After(info, start);
    if (end.empty()) return {};
    std::size_t at = rest.find(end);
    return at == npos ? std::string() : std::string(rest.substr(0, at));
}

List<OString::SubInfo> OString::SubstringAll(std::string_view info, std::string_view start, std::string_view end) {
    // Both markers empty would find an empty span at the same place for ever.
    if (start.empty() && end.empty()) throw ArgumentError("the start and end markers are both empty", "start");
    List<SubInfo> found;
    std::int64_t unitOffset = 0;  // UTF-16 units dropped so far
    std::string_view rest = info;
    for (;;) {
        std::size_t s = rest.find(start);
        if (s == npos) break;
        std::size_t e = rest.find(end, s + start.size());
        if (e == npos) break;
        std::size_t through = e + end.size();
        std::int64_t index = unitOffset + ByteToUtf16Offset(rest, s);
        found.push_back(SubInfo{static_cast<std::int32_t>(index), std::string(rest.substr(s, through - s))});
        unitOffset += Utf16Length(rest.substr(0, through));
        rest.remove_prefix(through);
    }
    return found;
}

std::string OString::Replace(std::string_view info, std::string_view start, std::string_view end,
                             std::string_view newInfo) {
    std::string oldText = std::string(start) + Substring(info, start, end) + std::string(end);
    if (oldText.empty()) throw ArgumentError("String cannot be of zero length.", "oldValue");
    std::string newText = std::string(start) + std::string(newInfo) + std::string(end);
    std::string out;
    std::size_t from = 0;
    for (std::size_t at; (at = info.find(oldText, from)) != npos; from = at + oldText.size()) {
        out.append(info, from, at - from);
        out += newText;
    }
    out.append(info, from);
    return out;
}

bool OString::HasCN(std::string_view s) {
    for (std::size_t pos = 0; pos < s.size();) {
        char32_t c = DecodeUtf8(s, pos);
        if (c >= 0x4E00 && c <= 0x9FA5) return true;
    }
    return false;
}

std::string OString::ToUnicode(std::string_view chinese) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (char16_t unit : ToUtf16(chinese)) {
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4) out += digits[(unit >> shift) & 0xF];
    }
    return out;
}

std::string OString::ToChinese(std::string_view cod) {
    // The escapes become UTF-16 units, so that the two escapes of a character above U+FFFF
    // join again; the text around them is kept as it is.
    std::u16string units;
    std::size_t plain = 0;  // start of the text not yet copied
    auto flush = [&](std::size_t upTo) {
        units += ToUtf16(cod.substr(plain, upTo - plain));
        plain = upTo;
    };
    for (std::size_t i = 0; i + 1 < cod.size();) {
        if (cod[i] != '\\' || cod[i + 1] != 'u') {
            ++i;
            continue;
        }
        // An escape is "\u" and four word characters; non-ASCII characters count as word
        // characters.
        std::size_t p = i + 2;
        int taken = 0;
        bool allHex = true;
        while (taken < 4 && p < cod.size()) {
            unsigned char c = static_cast<unsigned char>(cod[p]);
            if (c < 0x80) {
                if (!IsAsciiWordChar(static_cast<char>(c))) break;
                allHex = allHex && HexValue(static_cast<char>(c)) >= 0;
                ++p;
            } else {
                allHex = false;
                DecodeUtf8(cod, p);
            }
            ++taken;
        }
        if (taken < 4) {
            ++i;
            continue;
        }
        if (!allHex) throw FormatError("Could not find any recognizable digits.");
        char16_t unit = 0;
        for (std::size_t k = i + 2; k < p; ++k) unit = static_cast<char16_t>(unit * 16 + HexValue(cod[k]));
        flush(i);
        units += unit;
        plain = i = p;
    }
    flush(cod.size());
    return ToUtf8(units);
}

std::string_view OString::Text(const char* paramName) const {
    if (!o_data) throw ArgumentNullError(paramName);
    return *o_data;
}

bool OString::ToBoolean(std::optional<std::string_view> s) { return Scalar<bool>(s); }
std::int16_t OString::ToInt16(std::optional<std::string_view> s) { return Scalar<std::int16_t>(s); }
std::int32_t OString::ToInt32(std::optional<std::string_view> s) { return Scalar<std::int32_t>(s); }
std::int64_t OString::ToInt64(std::optional<std::string_view> s) { return Scalar<std::int64_t>(s); }
float OString::ToSingle(std::optional<std::string_view> s) { return Scalar<float>(s); }

List<OString> OString::ToList(std::optional<std::string_view> s, std::string_view p) {
    return Pieces<OString>(s, p, [](std::string_view piece) { return OString(std::string(piece)); });
}

List<std::string> OString::ToListString(std::optional<std::string_view> s, std::string_view p) {
    return Pieces<std::string>(s, p, [](std::string_view piece) { return std::string(piece); });
}

List<float> OString::ToListSingle(std::optional<std::string_view> s, std::string_view p) {
    return Pieces<float>(s, p, [](std::string_view piece) { return ToSingle(piece); });
}

List<std::int32_t> OString::ToListInt32(std::optional<std::string_view> s, std::string_view p) {
    return Pieces<std::int32_t>(s, p, [](std::string_view piece) { return ToInt32(piece); });
}

Dictionary<std::string, OString> OString::ToDict(std::string_view data, std::string_view p, std::string_view pro) {
    Dictionary<std::string, OString> dict;
    ForEachPiece(data, p, SplitOption::KeepEmpty, [&](std::string_view piece) {
        std::size_t at = piece.find(pro);
        if (at == npos) return;
        std::string key(piece.substr(0, at));
        if (dict.ContainsKey(key)) throw DuplicateKeyError(key);
        dict.Add(key, OString(std::string(piece.substr(at + pro.size()))));
    });
    return dict;
}

OString_Data OString::ToKeyData(std::string_view data, std::string_view p, std::string_view pro) {
    return OString_Data(ToDict(data, p, pro));
}

Engine::Vector2 OString::ToVector2(std::optional<std::string_view> s, std::string_view p) {
    List<float> v = ToListSingle(s, p);
    return {v[0], v[1]};
}

Engine::Vector3 OString::ToVector3(std::optional<std::string_view> s, std::string_view p) {
    List<float> v = ToListSingle(s, p);
    return {v[0], v[1], v[2]};
}

Engine::Color OString::ToColor(std::optional<std::string_view> s, std::string_view p) {
    List<std::int32_t> v = ToListInt32(s, p);
    auto channel = [&](std::size_t i) { return static_cast<float>(v[i]) / 255.0f; };
    return {channel(0), channel(1), channel(2), v.size() >= 4 ? channel(3) : 1.0f};
}

}  // namespace Tarvex::Collections
