#include "zutil/ZList.h"

namespace QX {
namespace {

// Calls piece for every text between the separators (all of s when sep is empty).
template <typename F>
void Split(std::string_view s, std::string_view sep, F&& piece) {
    if (sep.empty()) {
        piece(s);
        return;
    }
    for (size_t pos = 0;;) {
        size_t at = s.find(sep, pos);
        if (at == std::string_view::npos) {
            piece(s.substr(pos));
            return;
        }
        piece(s.substr(pos, at - pos));
        pos = at + sep.size();
    }
}

}  // namespace

std::vector<std::vector<std::string>> ZList::ToArrayList(std::string_view s, std::string_view split1,
                                                         std::string_view split2) {
    std::vector<std::vector<std::string>> rows;
    Split(s, split1, [&](std::string_view row) {
        if (row.empty()) return;
        auto& cells = rows.emplace_back();
        Split(row, split2, [&](std::string_view cell) { cells.emplace_back(cell); });
    });
    return rows;
}

std::vector<std::string> ZList::StringToList(std::string_view s, std::string_view c) {
    std::vector<std::string> pieces;
    Split(s, c, [&](std::string_view piece) {
        if (!piece.empty()) pieces.emplace_back(piece);
    });
    return pieces;
}

std::string ZList::ListToString(const std::vector<std::string>& list, std::string_view c) {
    if (list.empty()) return {};
    size_t size = c.size() * (list.size() - 1);
    for (const auto& item : list) size += item.size();
    std::string text;
    text.reserve(size);
    for (size_t i = 0; i < list.size(); ++i) {
        if (i) text += c;
        text += list[i];
    }
    return text;
}

}  // namespace QX
