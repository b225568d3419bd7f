#pragma once
// Counting text in UTF-16 code units. Text is UTF-8 `std::string` throughout the foundation
// library, but where its operations count positions or lengths of text they count UTF-16 code
// units, as game code written against UTF-16 strings expects: a character below U+10000 is one
// unit (ASCII, Chinese, ...), a character above it two (most emoji). The helpers here turn
// such counts into byte offsets and back, and convert whole texts.
//
// Malformed UTF-8 (a stray continuation byte, a truncated or overlong sequence, an encoded
// surrogate, a value above U+10FFFF) counts one unit per offending byte and converts to U+FFFD,
// so every byte string has a length and nothing fails. A unit position that falls between the
// two units of a character above U+FFFF stands for the start of that character (UTF-8 cannot
// hold half a character). Pure functions; any thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Tarvex {

// Number of UTF-16 code units of `text`.
std::int64_t Utf16Length(std::string_view text);

// The byte offset at `units` UTF-16 code units from the start of `text`; text.size() at the
// end. Positions past the end give std::string_view::npos; negative positions give 0.
std::size_t Utf16ToByteOffset(std::string_view text, std::int64_t units);

// The number of UTF-16 code units in the first `byteOffset` bytes of `text` (clamped to its
// length). A byte offset inside a character counts the whole character.
std::int64_t ByteToUtf16Offset(std::string_view text, std::size_t byteOffset);

// The part of `text` from unit `start` for `length` units, both clamped to the text.
std::string_view Utf16Substring(std::string_view text, std::int64_t start, std::int64_t length);

// The whole text converted; lone surrogates in UTF-16 become U+FFFD.
std::u16string ToUtf16(std::string_view text);
std::string ToUtf8(std::u16string_view text);

// Appends the UTF-8 form of one code point (U+FFFD for a surrogate or a value above U+10FFFF).
void AppendUtf8(std::string& out, char32_t codePoint);

// Decodes the character at `pos` and moves `pos` past it: U+FFFD and one byte for a malformed
// sequence. `pos` must be below text.size().
char32_t DecodeUtf8(std::string_view text, std::size_t& pos);

}  // namespace Tarvex
