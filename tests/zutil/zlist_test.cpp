/*
 * Tables of inputs and expected results for splitting text into rows and cells, splitting and
 * joining lists, removing duplicates and recognising digit strings. The splitting functions differ
 * in what they do with empty pieces, and the cases pin that down.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zutil/ZList.h"
#include "zutil/ZString.h"

using QX::ZList;
using Strings = std::vector<std::string>;

// The text is cut by split1 into rows first, then each row by split2 into cells. Empty rows vanish
// but empty cells stay, so a cell's position in its row remains meaningful: "|a||" gives four
// cells.
TEST(ZListTest, ToArrayList) {
    struct Case {
        std::string s, split1, split2;
        std::vector<Strings> rows;
    };
    const Case cases[] = {
        // clang-format off
        {"a|b\r\nc|d", "\r\n", "|", {{"a", "b"}, {"c", "d"}}},
        {"\r\na|b\r\n\r\nc\r\n", "\r\n", "|", {{"a", "b"}, {"c"}}},  // empty rows dropped
        {"|a||", "\r\n", "|", {{"", "a", "", ""}}},                   // empty cells kept
        {"a |b ", "\r\n", "|", {{"a ", "b "}}},                         // cells as they are
        {"a\nb|c", "\r\n", "|", {{"a\nb", "c"}}},                       // only the whole split text cuts
        {"a||b|c", "\r\n", "||", {{"a", "b|c"}}},
        {"x;y::z", "::", ";", {{"x", "y"}, {"z"}}},
        {"", "\r\n", "|", {}},
        {"\r\n\r\n", "\r\n", "|", {}},
        {"a|b\r\nc", "", "|", {{"a", "b\r\nc"}}},  // empty separator cuts nothing
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(ZList::ToArrayList(c.s, c.split1, c.split2), c.rows) << c.s;
}

TEST(ZListTest, StringToList) {
    struct Case {
        std::string s, c;
        Strings pieces;
    };
    // Empty pieces are dropped and blanks are kept. Cutting goes from left to right without
    // overlap, so "aaa" split at "aa" leaves "a". An empty separator gives the whole text as one
    // piece.
    const Case cases[] = {
        // clang-format off
        {"a,b,c", ",", {"a", "b", "c"}},
        {",a,,b,", ",", {"a", "b"}},
        {",,,", ",", {}},
        {"", ",", {}},
        {" a , b ", ",", {" a ", " b "}},
        {"a::b:c", "::", {"a", "b:c"}},
        {"aaa", "aa", {"a"}},
        {"abc", "", {"abc"}},
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(ZList::StringToList(c.s, c.c), c.pieces) << c.s;
}

TEST(ZListTest, ListToString) {
    struct Case {
        Strings list;
        std::string c, text;
    };
    // Separators go only between items, and empty items count: two empty strings joined by "|"
    // give "|". StringToList would drop both, so the two functions are not exact inverses.
    const Case cases[] = {
        // clang-format off
        {{}, ",", ""},
        {{"a"}, ",", "a"},
        {{"a", "b", "c"}, ",", "a,b,c"},
        {{"a", "b"}, "\r\n", "a\r\nb"},
        {{"", ""}, "|", "|"},
        {{"a", "b"}, "", "ab"},
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(ZList::ListToString(c.list, c.c), c.text);
}

namespace {
// Has equality but no std::hash, so RemoveSame must compile and work for element types that cannot
// go into an unordered set.
struct NoHash {  // comparable, not hashable
    int v;
    bool operator==(const NoHash&) const = default;
};
}  // namespace

TEST(ZListTest, RemoveSameKeepsFirstOccurrencesInOrder) {
    // The second and third "b" and the second "a" go, which leaves b, a, c and the empty string,
    // itself an ordinary value. A version that sorted first would lose this order.
    Strings words{"b", "a", "b", "c", "a", "b", ""};
    ZList::RemoveSame(words);
    EXPECT_EQ(words, (Strings{"b", "a", "c", ""}));

    std::vector<int> numbers{3, 3, 3};
    ZList::RemoveSame(numbers);
    EXPECT_EQ(numbers, (std::vector<int>{3}));

    std::vector<int> none;
    ZList::RemoveSame(none);
    EXPECT_TRUE(none.empty());

    std::vector<NoHash> plain{{2}, {1}, {2}, {3}, {1}};
    ZList::RemoveSame(plain);
    EXPECT_EQ(plain, (std::vector<NoHash>{{2}, {1}, {3}}));
}

TEST(ZStringTest, IsNum) {
    struct Case {
        std::string s;
        bool num;
    };
    // Only the ASCII digits 0 to 9 count, with at least one needed; signs, blanks, points and
    // exponents are refused. The explicit length of 2 keeps the zero byte in the last string,
    // which must make it fail.
    const Case cases[] = {
        // clang-format off
        {"0", true}, {"0123456789", true}, {"007", true}, {"", false},        {" 1", false},
        {"1 ", false}, {"-1", false},      {"+1", false}, {"1.5", false},     {"1e3", false},
        {"abc", false}, {"12a", false},    {"\xd9\xa3", false} /* Arabic-Indic three */, {std::string("1\0", 2), false},
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(QX::ZString::IsNum(c.s), c.num) << '"' << c.s << '"';
}
