// The string helpers: markers, spans, replacing, ideograph test and escapes, with non-ASCII
// text and positions counted in UTF-16 units.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/Errors.h"
#include "foundation/OString.h"

namespace {

using Tarvex::Collections::OString;
using SubInfo = OString::SubInfo;

TEST(OStringTest, SubstringCutsAfterTheFirstStartMarker) {
    struct Case {
        std::string info, start, expected;
    };
    const std::vector<Case> cases = {
        {"a[b]c", "[", "b]c"},
        {"中[文]字", "[", "文]字"},
        {"a[b]c[d]", "[", "b]c[d]"},
        {"a[b]c", "#", "a[b]c"},  // a start that does not occur leaves the whole text
        {"中文", "字", "中文"},
        {"a[b]c", "", "a[b]c"},
        {"a[b]c", "a[b]c", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(OString::Substring(c.info, c.start), c.expected) << c.info << " " << c.start;
}

TEST(OStringTest, SubstringBetweenMarkersNeedsAnEndMarkerAfterTheStart) {
    struct Case {
        std::string info, start, end, expected;
    };
    const std::vector<Case> cases = {
        {"a[b]c", "[", "]", "b"},
        {"日本[語]です", "[", "]", "語"},
        {"a[b]c", "[", "", ""},
        {"a[b]c", "[", "#", ""},
        {"a]b[c]", "[", "]", "c"},   // the end is looked for after the start
        {"a[b]c", "#", "]", "a[b"},  // no start: from the beginning
        {"【甲】乙【丙】", "【", "】", "甲"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OString::Substring(c.info, c.start, c.end), c.expected) << c.info << " " << c.start << c.end;
}

TEST(OStringTest, SubstringAllFindsEverySpanWithItsPositionInUtf16Units) {
    struct Case {
        std::string info, start, end;
        std::vector<SubInfo> expected;
    };
    const std::vector<Case> cases = {
        {"x[a]y[b]", "[", "]", {{1, "[a]"}, {5, "[b]"}}},
        {"]x[a]", "[", "]", {{2, "[a]"}}},
        {"a#b#c", "#", "#", {{1, "#b#"}}},
        {"中[a]😀[b]", "[", "]", {{1, "[a]"}, {6, "[b]"}}},  // 中 is one unit, 😀 two
        {"【甲】乙【丙】", "【", "】", {{0, "【甲】"}, {4, "【丙】"}}},
        {"a]b]", "", "]", {{0, "a]"}, {2, "b]"}}},
        {"x[a", "[", "]", {}},
        {"", "[", "]", {}},
        {"[[a]]", "[", "]", {{0, "[[a]"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.info);
        EXPECT_EQ(OString::SubstringAll(c.info, c.start, c.end).Items(), c.expected);
    }
    EXPECT_THROW(OString::SubstringAll("abc", "", ""), Tarvex::ArgumentError);
}

TEST(OStringTest, ReplaceSwapsWhatStandsBetweenTheMarkers) {
    struct Case {
        std::string info, start, end, newInfo, expected;
    };
    const std::vector<Case> cases = {
        {"a[b]c[b]d", "[", "]", "z", "a[z]c[z]d"},
        {"a[b]c", "[", "", "z", "a[zb]c"},  // the old text is the start marker alone
        {"a[b]c[x]d", "[", "]", "z", "a[z]c[x]d"},  // only the first span's text is replaced
        {"abc", "[", "]", "z", "abc"},
        {"中[文]中[文]", "[", "]", "字", "中[字]中[字]"},
        {"a[b]c", "#", "]", "z", "a[b]c"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OString::Replace(c.info, c.start, c.end, c.newInfo), c.expected) << c.info;
    EXPECT_THROW(OString::Replace("abc", "", "", "z"), Tarvex::ArgumentError);
}

TEST(OStringTest, HasCNLooksForTheUnifiedIdeographsBlock) {
    struct Case {
        std::string s;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"abc中", true}, {"一", true}, {"龥", true},  // U+4E00 and U+9FA5, the ends of the block
        {"\u9FA6", false}, {"かなカナ", false}, {"abc", false}, {"", false}, {"〇", false}, {"😀", false},
    };
    for (const auto& c : cases) EXPECT_EQ(OString::HasCN(c.s), c.expected) << c.s;
}

TEST(OStringTest, ToUnicodeWritesOneEscapePerUtf16Unit) {
    struct Case {
        std::string text, escaped;
    };
    const std::vector<Case> cases = {
        {"中A", "\\u4e2d\\u0041"},
        {"😀", "\\ud83d\\ude00"},  // a surrogate pair
        {"é\n", "\\u00e9\\u000a"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OString::ToUnicode(c.text), c.escaped) << c.text;
        EXPECT_EQ(OString::ToChinese(c.escaped), c.text) << c.escaped;
    }
}

TEST(OStringTest, ToChineseDecodesEveryEscapeAndKeepsTheRest) {
    struct Case {
        std::string cod, expected;
    };
    const std::vector<Case> cases = {
        {"ABC\\u4e2dDEF", "ABC中DEF"},
        {"\\u4e2dX", "中X"},  // seven characters
        {"\\u4E2D\\u6587", "中文"},
        {"\\u12", "\\u12"},
        {"\\u12 x", "\\u12 x"},
        {"\\\\u0041", "\\A"},
        {"\\u\\u0041", "\\uA"},
        {"前\\u0041后", "前A后"},
        {"no escapes", "no escapes"},
    };
    for (const auto& c : cases) EXPECT_EQ(OString::ToChinese(c.cod), c.expected) << c.cod;
    for (std::string bad : {"\\uzzzz", "\\u12g4", "\\u中文字符", "x\\u00_1"})
        EXPECT_THROW(OString::ToChinese(bad), Tarvex::FormatError) << bad;
}

}  // namespace
