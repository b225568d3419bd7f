/*
 * Trims Unicode white space from UTF-8 text one character at a time, both ends measuring through
 * WhiteSpaceLengthAt; the results are views into the caller's storage, which must outlive them.
 */
#include "foundation/WhiteSpace.h"

#include "foundation/Utf16.h"

namespace Tarvex {

bool IsWhiteSpace(char32_t c) {
    if (c < 0x80) return c == ' ' || (c >= '\t' && c <= '\r');
    return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

// Needs pos < text.size(). Gives the character's length in bytes, or 0 when it is not white space,
// so callers can both test and step with it.
std::size_t WhiteSpaceLengthAt(std::string_view text, std::size_t pos) {
    const auto b = static_cast<unsigned char>(text[pos]);
    if (b < 0x80) return IsWhiteSpace(b) ? 1 : 0;
    std::size_t next = pos;
    return IsWhiteSpace(DecodeUtf8(text, next)) ? next - pos : 0;
}

std::string_view TrimStart(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t n = WhiteSpaceLengthAt(text, pos);
        if (n == 0) break;
        pos += n;
    }
    return text.substr(pos);
}

std::string_view TrimEnd(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0) {
        // Step back to the start of the last character.
        std::size_t start = end - 1;
        while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        // The measured length must cover the whole step back: a space followed by a stray 0x80
        // steps back 2 bytes but measures 1, so trimming stops there.
        if (WhiteSpaceLengthAt(text, start) != end - start) break;
        end = start;
    }
    return text.substr(0, end);
}

std::string_view Trim(std::string_view text) { return TrimEnd(TrimStart(text)); }

}  // namespace Tarvex
