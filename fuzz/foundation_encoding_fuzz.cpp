// Encoding detection and decoding on arbitrary bytes: detection gives the same answer whether
// the bytes come whole or in pieces, and every decoder turns any bytes into well-formed UTF-8.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "foundation/OTextFile.h"
#include "foundation/TextEncoding.h"
#include "foundation/Utf16.h"

using Tarvex::IO::TextEncoding;

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

bool WellFormed(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t start = i;
        if (Tarvex::DecodeUtf8(text, i) == 0xFFFD && i - start != 3) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const TextEncoding detected = Tarvex::IO::detail::EncodingOfBytes(bytes);

    // The structure test fed in pieces of the first byte's size agrees with it whole.
    const std::size_t piece = size ? 1 + data[0] % 7 : 1;
    Tarvex::IO::detail::Utf8StructureTest whole, pieces;
    whole.Feed(bytes);
    for (std::size_t i = 0; i < size; i += piece) pieces.Feed(bytes.substr(i, piece));
    Check(whole.Accepted() == pieces.Accepted());
    if (whole.Accepted()) Check(detected == TextEncoding::UTF8());

    for (const TextEncoding e : {TextEncoding::UTF8(), TextEncoding::UTF16LE(), TextEncoding::UTF16BE(),
                                 TextEncoding::UTF32LE(), TextEncoding::UTF32BE(), TextEncoding::SystemDefault()}) {
        const std::string text = e.Decode(bytes);
        Check(WellFormed(text));
        // Encoding well-formed text in a Unicode form and decoding it again gives the text back.
        if (e != TextEncoding::SystemDefault()) Check(e.Decode(e.Encode(text)) == text);
    }
    Check(WellFormed(TextEncoding::ReadText(bytes, detected)));
    return 0;
}
