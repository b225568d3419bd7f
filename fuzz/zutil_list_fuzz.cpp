// ToArrayList and StringToList on any text, with split texts taken from the input:
// byte 0 and byte 1 give the lengths (0-3) of split1 and split2, which follow; the rest is the text.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "zutil/ZList.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    if (input.size() < 2) return 0;
    size_t n1 = static_cast<std::uint8_t>(input[0]) % 4, n2 = static_cast<std::uint8_t>(input[1]) % 4;
    input.remove_prefix(2);
    if (input.size() < n1 + n2) return 0;
    std::string_view split1 = input.substr(0, n1), split2 = input.substr(n1, n2), s = input.substr(n1 + n2);

    // Pieces are non-empty and hold no separator; with an empty separator the one piece is s.
    auto pieces = QX::ZList::StringToList(s, split1);
    for (const auto& piece : pieces)
        Check(!piece.empty() && (split1.empty() || piece.find(split1) == std::string::npos));
    if (split1.empty()) Check(s.empty() ? pieces.empty() : pieces.size() == 1 && pieces[0] == s);

    // The rows are those same pieces, and the cells of a row joined by split2 give the row back.
    auto rows = QX::ZList::ToArrayList(s, split1, split2);
    Check(rows.size() == pieces.size());
    for (size_t i = 0; i < rows.size(); ++i) Check(QX::ZList::ListToString(rows[i], split2) == pieces[i]);
    return 0;
}
