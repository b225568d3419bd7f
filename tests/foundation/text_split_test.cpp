#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/TextSplit.h"
#include "foundation/WhiteSpace.h"

using namespace Tarvex::Collections;

namespace {

struct Case {
    std::string text;
    std::vector<std::string> separators;
    SplitOption option;
    std::vector<std::string> pieces;
};

TEST(TextSplit, PiecesBySeparatorsInListOrder) {
    const auto K = SplitOption::KeepEmpty, D = SplitOption::DropEmpty;
    const Case cases[] = {
        // clang-format off
        {"a,b,c", {","}, D, {"a", "b", "c"}},
        {"1,,2", {","}, D, {"1", "2"}},
        {"1,,2", {","}, K, {"1", "", "2"}},
        {"", {","}, D, {}},
        {"", {","}, K, {""}},
        {",", {","}, K, {"", ""}},
        {"abc", {","}, K, {"abc"}},
        {"a;b,c", {";", ","}, D, {"a", "b", "c"}},
        {"xaby", {"a", "ab"}, D, {"x", "by"}},
        {"xaby", {"ab", "a"}, D, {"x", "y"}},
        {"aaa", {"aa"}, K, {"", "a"}},  // occurrences never overlap
        {"a b", {""}, D, {"a b"}},      // an empty separator is ignored ...
        {"a b\t\tc\u3000d", {}, D, {"a", "b", "c", "d"}},  // ... and no separator splits at white space
        {"a  b", {}, K, {"a", "", "b"}},
        {"A,a", {"A"}, K, {"", ",a"}},  // letter case counts
        {" 7 ", {","}, K, {" 7 "}},     // never trimmed
        {"中,文", {","}, D, {"中", "文"}},
        {"a\r\nb\nc", {"\r\n"}, D, {"a", "b\nc"}},
    };
    // clang-format on
    for (const auto& c : cases) {
        const auto pieces = SplitText(c.text, c.separators, c.option);
        EXPECT_EQ(std::vector<std::string>(pieces.begin(), pieces.end()), c.pieces) << '"' << c.text << '"';
    }
}

TEST(WhiteSpace, TrimsUnicodeWhiteSpace) {
    EXPECT_EQ(Tarvex::Trim(" \t\u00a0name\u3000 "), "name");
    EXPECT_EQ(Tarvex::TrimStart("  a "), "a ");
    EXPECT_EQ(Tarvex::TrimEnd("  a \n"), "  a");
    EXPECT_EQ(Tarvex::Trim("中"), "中");
    EXPECT_EQ(Tarvex::Trim(" \u2028 "), "");
}

}  // namespace
