#include "foundation/TextSplit.h"

#include "foundation/WhiteSpace.h"

namespace Tarvex::Collections {

namespace detail {

std::size_t FindSeparator(std::string_view text, std::size_t pos, std::span<const std::string_view> separators,
                          std::size_t& length) {
    const bool any = !separators.empty();
    bool first[256] = {};
    for (auto s : separators) {
        if (!s.empty()) first[static_cast<unsigned char>(s[0])] = true;
    }
    for (; pos < text.size(); ++pos) {
        if (!any) {
            length = WhiteSpaceLengthAt(text, pos);
            if (length) return pos;
            continue;
        }
        if (!first[static_cast<unsigned char>(text[pos])]) continue;
        for (auto s : separators) {
            if (!s.empty() && text.compare(pos, s.size(), s) == 0) {
                length = s.size();
                return pos;
            }
        }
    }
    return std::string_view::npos;
}

}  // namespace detail

std::vector<std::string_view> SplitText(std::string_view text, std::span<const std::string_view> separators,
                                        SplitOption option) {
    std::vector<std::string_view> pieces;
    ForEachPiece(text, separators, option, [&](std::string_view p) { pieces.push_back(p); });
    return pieces;
}

std::vector<std::string_view> SplitText(std::string_view text, std::string_view separator, SplitOption option) {
    return SplitText(text, std::span<const std::string_view>(&separator, 1), option);
}

std::vector<std::string_view> SplitText(std::string_view text, const std::vector<std::string>& separators,
                                        SplitOption option) {
    std::vector<std::string_view> views(separators.begin(), separators.end());
    return SplitText(text, views, option);
}

}  // namespace Tarvex::Collections
