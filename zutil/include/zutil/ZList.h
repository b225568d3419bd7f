#pragma once
// Cutting text into lists and joining lists into text.

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace QX {

class ZList final {
public:
    ZList() = delete;

    // Rows cut at split1, cells at split2. Empty rows are dropped; cells are kept as they are,
    // empty ones included. An empty separator cuts nothing.
    static std::vector<std::vector<std::string>> ToArrayList(std::string_view s, std::string_view split1,
                                                             std::string_view split2);

    // The non-empty pieces between the separators c, in order. An empty c cuts nothing.
    static std::vector<std::string> StringToList(std::string_view s, std::string_view c);

    // The items joined by c, with none after the last.
    static std::string ListToString(const std::vector<std::string>& list, std::string_view c);

    // Removes repeats in place, keeping first occurrences in their order.
    template <typename T>
    static void RemoveSame(std::vector<T>& list);
};

template <typename T>
void ZList::RemoveSame(std::vector<T>& list) {
    size_t kept = 0;
    auto keep = [&](size_t i) {
        if (kept != i) list[kept] = std::move(list[i]);
        ++kept;
    };
    if constexpr (requires(const T& v) { std::hash<T>{}(v); }) {
        std::unordered_set<T> seen;
        seen.reserve(list.size());
        for (size_t i = 0; i < list.size(); ++i)
            if (seen.insert(list[i]).second) keep(i);
    } else {  // no hash: compare with the items kept so far
        for (size_t i = 0; i < list.size(); ++i)
            if (std::find(list.begin(), list.begin() + kept, list[i]) == list.begin() + kept) keep(i);
    }
    list.erase(list.begin() + kept, list.end());
}

}  // namespace QX
