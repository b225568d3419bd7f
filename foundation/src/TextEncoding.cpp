#include "foundation/TextEncoding.h"

#include "Ascii.h"
#include "foundation/Errors.h"
#include "foundation/Utf16.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace Tarvex::IO {
namespace detail {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one character at pos (see Utf16.h); false for a malformed byte, which takes one
// replacement character per byte.
inline bool DecodeWellFormed(std::string_view text, std::size_t& pos, char32_t& cp) {
    const std::size_t start = pos;
    cp = Tarvex::DecodeUtf8(text, pos);
    return cp != kReplacement || pos - start == 3;  // a real U+FFFD takes three bytes
}

// The length of the longest well-formed UTF-8 prefix of text, from `from` on.
std::size_t ValidPrefix(std::string_view text, std::size_t from) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t i = from;
    char32_t cp;
    while ((i = SkipAscii(p, i, text.size())) < text.size()) {
        std::size_t next = i;
        if (!DecodeWellFormed(text, next, cp)) break;
        i = next;
    }
    return i;
}

// Calls f with each code point of UTF-8 text, malformed bytes as U+FFFD.
template <class F>
void ForEachCodePoint(std::string_view text, F&& f) {
    for (std::size_t i = 0; i < text.size();) f(Tarvex::DecodeUtf8(text, i));
}

std::string DecodeUtf8(std::string_view bytes) {
    std::size_t end = ValidPrefix(bytes, 0);  // the end of the well-formed run that starts at `start`
    if (end == bytes.size()) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + 16);
    std::size_t start = 0;
    while (true) {
        out.append(bytes.data() + start, end - start);
        if (end == bytes.size()) break;
        AppendUtf8(out, kReplacement);
        start = end + 1;
        end = ValidPrefix(bytes, start);
    }
    return out;
}

template <bool BigEndian>
inline char32_t Unit16(const unsigned char* p) {
    return BigEndian ? static_cast<char32_t>(p[0] << 8 | p[1]) : static_cast<char32_t>(p[1] << 8 | p[0]);
}

template <bool BigEndian>
std::string DecodeUtf16(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t units = bytes.size() / 2;
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    std::size_t i = 0;
    while (i < units) {
        // A run of ASCII characters, four units at a time.
        while (i + 4 <= units) {
            const unsigned char* q = p + 2 * i;
            const char32_t a = Unit16<BigEndian>(q), b = Unit16<BigEndian>(q + 2), c = Unit16<BigEndian>(q + 4),
                           d = Unit16<BigEndian>(q + 6);
            if ((a | b | c | d) >= 0x80) break;
            const char ascii[4] = {static_cast<char>(a), static_cast<char>(b), static_cast<char>(c),
                                   static_cast<char>(d)};
            out.append(ascii, 4);
            i += 4;
        }
        if (i >= units) break;
        const char32_t u = Unit16<BigEndian>(p + 2 * i);
        ++i;
        if (u < 0xD800 || u > 0xDFFF) {
            AppendUtf8(out, u);
        } else if (u <= 0xDBFF && i < units) {
            const char32_t v = Unit16<BigEndian>(p + 2 * i);
            if (v >= 0xDC00 && v <= 0xDFFF) {
                ++i;
                AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
            } else {
                AppendUtf8(out, kReplacement);
            }
        } else {
            AppendUtf8(out, kReplacement);
        }
    }
    if (bytes.size() % 2) AppendUtf8(out, kReplacement);
    return out;
}

template <bool BigEndian>
std::string DecodeUtf32(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::string out;
    out.reserve(bytes.size() / 4);
    for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        const unsigned char* q = p + i;
        const char32_t cp = BigEndian ? (char32_t(q[0]) << 24 | char32_t(q[1]) << 16 | char32_t(q[2]) << 8 | q[3])
                                      : (char32_t(q[3]) << 24 | char32_t(q[2]) << 16 | char32_t(q[1]) << 8 | q[0]);
        AppendUtf8(out, (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) ? kReplacement : cp);
    }
    if (bytes.size() % 4) AppendUtf8(out, kReplacement);
    return out;
}

template <bool BigEndian>
void PutUnit16(std::string& out, char32_t u) {
    const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    if (BigEndian) {
        out.push_back(hi), out.push_back(lo);
    } else {
        out.push_back(lo), out.push_back(hi);
    }
}

template <bool BigEndian>
std::string EncodeUtf16(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    ForEachCodePoint(text, [&](char32_t cp) {
        if (cp >= 0x10000) {
            cp -= 0x10000;
            PutUnit16<BigEndian>(out, 0xD800 + (cp >> 10));
            PutUnit16<BigEndian>(out, 0xDC00 + (cp & 0x3FF));
        } else {
            PutUnit16<BigEndian>(out, cp);
        }
    });
    return out;
}

template <bool BigEndian>
std::string EncodeUtf32(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 4);
    ForEachCodePoint(text, [&](char32_t cp) {
        const char b[4] = {static_cast<char>(cp >> 24), static_cast<char>(cp >> 16), static_cast<char>(cp >> 8),
                           static_cast<char>(cp)};
        if (BigEndian) {
            out.append(b, 4);
        } else {
            const char r[4] = {b[3], b[2], b[1], b[0]};
            out.append(r, 4);
        }
    });
    return out;
}

// Converts with iconv; a sequence that the source encoding does not allow becomes `invalid`
// (one source byte skipped), and so does a sequence cut off at the end.
std::string Iconv(const char* to, const char* from, std::string_view in, std::string_view invalid) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw Tarvex::InvalidOperationError(std::string("iconv cannot convert ") + from + " to " + to);
    std::unique_ptr<void, int (*)(iconv_t)> closer(cd, iconv_close);
    std::string out(in.size() * 2 + 16, '\0');
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    std::size_t used = 0;
    while (srcLeft > 0) {
        char* dst = out.data() + used;
        std::size_t dstLeft = out.size() - used;
        const std::size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        used = out.size() - dstLeft;
        if (r != static_cast<std::size_t>(-1)) break;
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
        } else if (errno == EILSEQ || errno == EINVAL) {
            out.resize(used);
            out.append(invalid);
            used = out.size();
            out.resize(used + srcLeft * 2 + 16);
            if (errno == EINVAL && srcLeft < 4) break;  // cut off at the end
            ++src, --srcLeft;
        } else {
            throw Tarvex::InvalidOperationError("iconv failed");
        }
    }
    out.resize(used);
    return out;
}

}  // namespace detail

std::string_view TextEncoding::Name() const {
    switch (_kind) {
        case Kind::UTF8: return "utf-8";
        case Kind::UTF16LE: return "utf-16le";
        case Kind::UTF16BE: return "utf-16be";
        case Kind::UTF32LE: return "utf-32le";
        case Kind::UTF32BE: return "utf-32be";
        case Kind::SystemDefault: return "gb18030";
    }
    return {};
}

std::string_view TextEncoding::Preamble() const {
    using namespace std::string_view_literals;
    switch (_kind) {
        case Kind::UTF8: return "\xEF\xBB\xBF"sv;
        case Kind::UTF16LE: return "\xFF\xFE"sv;
        case Kind::UTF16BE: return "\xFE\xFF"sv;
        case Kind::UTF32LE: return "\xFF\xFE\x00\x00"sv;
        case Kind::UTF32BE: return "\x00\x00\xFE\xFF"sv;
        case Kind::SystemDefault: return {};
    }
    return {};
}

std::string TextEncoding::Decode(std::string_view bytes) const {
    switch (_kind) {
        case Kind::UTF8: return detail::DecodeUtf8(bytes);
        case Kind::UTF16LE: return detail::DecodeUtf16<false>(bytes);
        case Kind::UTF16BE: return detail::DecodeUtf16<true>(bytes);
        case Kind::UTF32LE: return detail::DecodeUtf32<false>(bytes);
        case Kind::UTF32BE: return detail::DecodeUtf32<true>(bytes);
        case Kind::SystemDefault: return detail::Iconv("UTF-8", "GB18030", bytes, "\xEF\xBF\xBD");
    }
    return {};
}

std::string TextEncoding::Encode(std::string_view text) const {
    switch (_kind) {
        case Kind::UTF8: return detail::DecodeUtf8(text);
        case Kind::UTF16LE: return detail::EncodeUtf16<false>(text);
        case Kind::UTF16BE: return detail::EncodeUtf16<true>(text);
        case Kind::UTF32LE: return detail::EncodeUtf32<false>(text);
        case Kind::UTF32BE: return detail::EncodeUtf32<true>(text);
        case Kind::SystemDefault: return detail::Iconv("GB18030", "UTF-8", detail::DecodeUtf8(text), "?");
    }
    return {};
}

std::optional<std::pair<TextEncoding, std::size_t>> TextEncoding::FromPreamble(std::string_view bytes) {
    for (TextEncoding e : {UTF8(), UTF32LE(), UTF16LE(), UTF16BE(), UTF32BE()}) {
        if (bytes.starts_with(e.Preamble())) return std::pair{e, e.Preamble().size()};
    }
    return std::nullopt;
}

std::string TextEncoding::ReadText(std::string_view bytes, TextEncoding fallback) {
    if (auto mark = FromPreamble(bytes)) return mark->first.Decode(bytes.substr(mark->second));
    return fallback.Decode(bytes);
}

}  // namespace Tarvex::IO
