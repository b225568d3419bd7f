#pragma once
// The text encodings that the text files read and write: UTF-8, UTF-16 and UTF-32 in both byte
// orders, and the system's default text encoding. Text inside the program is UTF-8; an encoding
// turns it into the bytes of a file and back. Plain values, usable from any thread.
//
// The system's default text encoding is GB18030 (a superset of GBK, the legacy code page of
// the game's Chinese content tools), converted by the C library's iconv. It has no byte-order
// mark and can encode every character.
//
// Decoding never fails: a byte sequence that is invalid in the encoding becomes U+FFFD, and
// an unpaired UTF-16 surrogate or a code point outside Unicode does too.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace Tarvex::IO {

class TextEncoding {
public:
    enum class Kind { UTF8, UTF16LE, UTF16BE, UTF32LE, UTF32BE, SystemDefault };

    static TextEncoding UTF8() { return TextEncoding(Kind::UTF8); }
    static TextEncoding UTF16LE() { return TextEncoding(Kind::UTF16LE); }
    static TextEncoding UTF16BE() { return TextEncoding(Kind::UTF16BE); }
    static TextEncoding UTF32LE() { return TextEncoding(Kind::UTF32LE); }
    static TextEncoding UTF32BE() { return TextEncoding(Kind::UTF32BE); }
    static TextEncoding SystemDefault() { return TextEncoding(Kind::SystemDefault); }

    constexpr explicit TextEncoding(Kind kind) : _kind(kind) {}
    constexpr Kind kind() const { return _kind; }
    constexpr bool operator==(const TextEncoding&) const = default;

    // "utf-8", "utf-16le", "utf-16be", "utf-32le", "utf-32be" or "gb18030".
    std::string_view Name() const;
    // The byte-order mark that a writer puts first into an empty file ("" for the default).
    std::string_view Preamble() const;

    // UTF-8 text from bytes of this encoding (a mark at the start is decoded as U+FEFF, as any
    // other character; ReadText strips marks).
    std::string Decode(std::string_view bytes) const;
    // Bytes of this encoding from UTF-8 text (invalid UTF-8 sequences are taken as U+FFFD).
    std::string Encode(std::string_view text) const;

    // The encoding named by a byte-order mark at the start of bytes, with the mark's length:
    // EF BB BF, FF FE 00 00 (UTF-32 little-endian, tested before UTF-16), FF FE, FE FF,
    // 00 00 FE FF. Nothing when the bytes do not begin with one of them.
    static std::optional<std::pair<TextEncoding, std::size_t>> FromPreamble(std::string_view bytes);

    // The text of a whole file's bytes as a text reader gives it: a mark at the very start picks
    // the decoding in place of `fallback` and is not part of the text.
    static std::string ReadText(std::string_view bytes, TextEncoding fallback);

private:
    Kind _kind;
};

}  // namespace Tarvex::IO
