#pragma once
// White space in UTF-8 text, as the text split and the trimming parsers see it: the Unicode
// white-space characters (tab to carriage return, space, U+0085, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000). Pure functions; any thread.

#include <cstddef>
#include <string_view>

namespace Tarvex {

bool IsWhiteSpace(char32_t codePoint);

// The length in bytes of the white-space character at `pos`, or 0 when none starts there.
std::size_t WhiteSpaceLengthAt(std::string_view text, std::size_t pos);

// `text` without the white space at its start, its end, or both.
std::string_view TrimStart(std::string_view text);
std::string_view TrimEnd(std::string_view text);
std::string_view Trim(std::string_view text);

}  // namespace Tarvex
