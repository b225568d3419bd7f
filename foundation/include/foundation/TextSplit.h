#pragma once
// The text split shared by every parser of the foundation library.
//
// The text is scanned from its start; at each position the separators are tried in their
// list order, and the first that matches there exactly (byte for byte, so letter case counts)
// ends the current piece; scanning resumes after it. Occurrences never overlap, and at one
// position an earlier separator wins over a later one. Empty separators are ignored (a list of
// empty separators leaves the text whole); an empty list makes every white-space character
// (WhiteSpace.h) a separator.
// `KeepEmpty`: k separators found give k + 1 pieces, empty ones included (an empty text gives
// one empty piece). `DropEmpty`: empty pieces are dropped (an empty text gives none). Pieces
// are never trimmed. Pieces are views into the text. Pure functions; any thread.

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Tarvex::Collections {

enum class SplitOption { KeepEmpty = 0, DropEmpty = 1 };

namespace detail {
// The position of the next separator at or after `pos` and its length in `length`;
// npos when none follows.
std::size_t FindSeparator(std::string_view text, std::size_t pos, std::span<const std::string_view> separators,
                          std::size_t& length);
}  // namespace detail

// Calls `piece(std::string_view)` for every piece in order.
template <class F>
void ForEachPiece(std::string_view text, std::span<const std::string_view> separators, SplitOption option, F&& piece) {
    const bool keep = option == SplitOption::KeepEmpty;
    std::string_view single;
    std::size_t nonEmpty = 0;
    for (auto s : separators) {
        if (!s.empty()) single = s, ++nonEmpty;
    }
    std::size_t start = 0;
    if (nonEmpty == 0 && !separators.empty()) {
        // Only empty separators: nothing splits.
    } else if (nonEmpty == 1) {
        // One separator: a plain find, the common and the fast case.
        for (;;) {
            const std::size_t at = single.size() == 1 ? text.find(single[0], start) : text.find(single, start);
            if (at == std::string_view::npos) break;
            if (keep || at > start) piece(text.substr(start, at - start));
            start = at + single.size();
        }
    } else {
        for (;;) {
            std::size_t length = 0;
            const std::size_t at = detail::FindSeparator(text, start, separators, length);
            if (at == std::string_view::npos) break;
            if (keep || at > start) piece(text.substr(start, at - start));
            start = at + length;
        }
    }
    if (keep || start < text.size()) piece(text.substr(start));
}

template <class F>
void ForEachPiece(std::string_view text, std::string_view separator, SplitOption option, F&& piece) {
    ForEachPiece(text, std::span<const std::string_view>(&separator, 1), option, std::forward<F>(piece));
}

// The pieces, as views into `text`.
std::vector<std::string_view> SplitText(std::string_view text, std::span<const std::string_view> separators,
                                        SplitOption option);
std::vector<std::string_view> SplitText(std::string_view text, std::string_view separator, SplitOption option);
std::vector<std::string_view> SplitText(std::string_view text, const std::vector<std::string>& separators,
                                        SplitOption option);

}  // namespace Tarvex::Collections
