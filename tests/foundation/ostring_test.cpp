// The string helpers: markers, spans, replacing, ideograph test and escapes, with non-ASCII
// text and positions counted in UTF-16 units.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/Culture.h"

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
        // clang-format off
        {"a[b]c", "[", "b]c"},
        {"中[文]字", "[", "文]字"},
        {"a[b]c[d]", "[", "b]c[d]"},
        {"a[b]c", "#", "a[b]c"},  // a start that does not occur leaves the whole text
        {"中文", "字", "中文"},
        {"a[b]c", "", "a[b]c"},
        {"a[b]c", "a[b]c", ""},
    };
    // clang-format on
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
        // clang-format off
        {"a[b]c[b]d", "[", "]", "z", "a[z]c[z]d"},
        {"a[b]c", "[", "", "z", "a[zb]c"},  // the old text is the start marker alone
        {"a[b]c[x]d", "[", "]", "z", "a[z]c[x]d"},  // only the first span's text is replaced
        {"abc", "[", "]", "z", "abc"},
        {"中[文]中[文]", "[", "]", "字", "中[字]中[字]"},
        {"a[b]c", "#", "]", "z", "a[b]c"},
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(OString::Replace(c.info, c.start, c.end, c.newInfo), c.expected) << c.info;
    EXPECT_THROW(OString::Replace("abc", "", "", "z"), Tarvex::ArgumentError);
}

TEST(OStringTest, HasCNLooksForTheUnifiedIdeographsBlock) {
    struct Case {
        std::string s;
        bool expected;
    };
    const std::vector<Case> cases = {
        // clang-format off
        {"abc中", true}, {"一", true}, {"龥", true},  // U+4E00 and U+9FA5, the ends of the block
        {"\u9FA6", false}, {"かなカナ", false}, {"abc", false}, {"", false}, {"〇", false}, {"😀", false},
    };
    // clang-format on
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
        // clang-format off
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
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(OString::ToChinese(c.cod), c.expected) << c.cod;
    for (std::string bad : {"\\uzzzz", "\\u12g4", "\\u中文字符", "x\\u00_1"})
        EXPECT_THROW(OString::ToChinese(bad), Tarvex::FormatError) << bad;
}

}  // namespace

namespace {

using Tarvex::List;
using Tarvex::Collections::OString_Data;

TEST(OStringConversionTest, ScalarsFollowTheCurrentCultureAndNullGivesZero) {
    EXPECT_TRUE(OString::ToBoolean(" tRUE "));
    EXPECT_FALSE(OString::ToBoolean("False"));
    EXPECT_FALSE(OString::ToBoolean(std::nullopt));
    EXPECT_EQ(OString::ToInt16(" -32768 "), -32768);
    EXPECT_EQ(OString::ToInt32("+42"), 42);
    EXPECT_EQ(OString::ToInt64("-9223372036854775808"), INT64_MIN);
    EXPECT_EQ(OString::ToInt32(std::nullopt), 0);
    EXPECT_EQ(OString::ToSingle(std::nullopt), 0);
    EXPECT_FLOAT_EQ(OString::ToSingle("-1.5e2"), -150);
    EXPECT_FLOAT_EQ(OString::ToSingle("1,234.5"), 1234.5f);
    {
        Tarvex::ScopedCulture german(Tarvex::Culture::CommaDecimal());
        EXPECT_FLOAT_EQ(OString::ToSingle("1,5"), 1.5f);
        EXPECT_FLOAT_EQ(OString("2,25").ToSingle(), 2.25f);
    }

    const std::vector<std::pair<std::string, std::function<void()>>> formatErrors = {
        // clang-format off
        {"yes", [] { OString::ToBoolean("yes"); }},
        {"1.5 as an int", [] { OString::ToInt32("1.5"); }},
        {"empty as an int", [] { OString::ToInt32(""); }},
        {"12a", [] { OString::ToInt64("12a"); }},
        {"abc as a float", [] { OString::ToSingle("abc"); }},
    };
    // clang-format on
    for (const auto& [name, call] : formatErrors) EXPECT_THROW(call(), Tarvex::FormatError) << name;
    const std::vector<std::pair<std::string, std::function<void()>>> overflows = {
        {"32768", [] { OString::ToInt16("32768"); }},
        {"2147483648", [] { OString::ToInt32("2147483648"); }},
        {"-9223372036854775809", [] { OString::ToInt64("-9223372036854775809"); }},
    };
    for (const auto& [name, call] : overflows) EXPECT_THROW(call(), Tarvex::OverflowError) << name;
}

TEST(OStringConversionTest, ListsKeepEmptyPieces) {
    EXPECT_THAT(OString::ToListString("1,,2", ",").Items(), testing::ElementsAre("1", "", "2"));
    EXPECT_THROW(OString::ToListInt32("1,,2", ","), Tarvex::FormatError);
    EXPECT_THAT(OString::ToListInt32("1|-2|3", "|").Items(), testing::ElementsAre(1, -2, 3));
    EXPECT_THAT(OString::ToListSingle("0.5;;1", ";;").Items(), testing::ElementsAre(0.5f, 1.0f));
    EXPECT_THAT(OString::ToListString("甲、乙、", "、").Items(), testing::ElementsAre("甲", "乙", ""));
    EXPECT_THAT(OString::ToList("a,b", ",").Items(), testing::ElementsAre(OString("a"), OString("b")));
    for (auto s : {std::optional<std::string_view>(), std::optional<std::string_view>("")}) {
        EXPECT_TRUE(OString::ToList(s, ",").empty());
        EXPECT_TRUE(OString::ToListInt32(s, ",").empty());
    }
    EXPECT_THAT(OString("7,8").ToListInt32(",").Items(), testing::ElementsAre(7, 8));
    EXPECT_TRUE(OString(std::nullopt).ToListString(",").empty());
}

TEST(OStringConversionTest, ToDictSkipsPiecesWithoutTheKeySeparator) {
    auto dict = OString::ToDict("a:1;b;c:2:3", ";", ":");
    ASSERT_EQ(dict.Count(), 2);
    EXPECT_EQ(dict["a"].ToString(), "1");
    EXPECT_EQ(dict["c"].ToString(), "2:3");
    EXPECT_FALSE(dict.ContainsKey("b"));
    EXPECT_THROW(OString::ToDict("a:1;b;a:5", ";", ":"), Tarvex::DuplicateKeyError);
    auto chinese = OString::ToDict("名=坦克，数=3", "，", "=");
    EXPECT_EQ(chinese["名"].ToString(), "坦克");
    EXPECT_EQ(OString("k=>v").ToDict(";", "=>")["k"].ToString(), "v");
    EXPECT_THROW(OString(std::nullopt).ToDict(";", ":"), Tarvex::ArgumentNullError);
    EXPECT_EQ(OString::ToKeyData("a:1;c:2", ";", ":").DataNum(), 2);
}

TEST(OStringConversionTest, VectorsAndColoursTakeTheFirstPieces) {
    EXPECT_EQ(OString::ToVector2("1.5,2,9", ","), Engine::Vector2(1.5f, 2));
    EXPECT_EQ(OString::ToVector3("1,2,3", ","), Engine::Vector3(1, 2, 3));
    EXPECT_EQ(OString::ToColor("255,0,0", ","), Engine::Color(1, 0, 0, 1));
    EXPECT_EQ(OString::ToColor("255,0,0,0", ","), Engine::Color(1, 0, 0, 0));
    EXPECT_EQ(OString::ToColor("510,0,0", ",").r, 2);  // not clamped
    EXPECT_THROW(OString::ToVector2("1", ","), Tarvex::ArgumentOutOfRangeError);
    EXPECT_THROW(OString::ToVector3("1,2", ","), Tarvex::ArgumentOutOfRangeError);
    EXPECT_THROW(OString::ToColor("1,2", ","), Tarvex::ArgumentOutOfRangeError);
    EXPECT_THROW(OString::ToVector2(std::nullopt, ","), Tarvex::ArgumentOutOfRangeError);
}

TEST(OStringDataTest, GetConvertsAPresentKeyAndReturnsTheDefaultItselfForAMissingOne) {
    // clang-format off
    OString_Data data(OString::ToDict("i:7;l:-9000000000;s:12;b:true;f:0.25;t:文字;li:1|2;lf:0.5|1;ls:a|b;"
                                      "v2:1,2;v3:1,2,3;c:0,255,0;semi:1;2",
                                      ";", ":"));
    // clang-format on
    EXPECT_EQ(data.Get("i", 0), 7);
    EXPECT_EQ(data.Get("l", std::int64_t{0}), -9000000000);
    EXPECT_EQ(data.Get("s", std::int16_t{0}), 12);
    EXPECT_TRUE(data.Get("b", false));
    EXPECT_FLOAT_EQ(data.Get("f", 0.0f), 0.25f);
    EXPECT_EQ(data.Get("t", ""), "文字");
    EXPECT_THAT(data.Get("li", List<std::int32_t>()).Items(), testing::ElementsAre(1, 2));
    EXPECT_THAT(data.Get("lf", List<float>()).Items(), testing::ElementsAre(0.5f, 1.0f));
    EXPECT_THAT(data.Get("ls", List<std::string>()).Items(), testing::ElementsAre("a", "b"));
    EXPECT_EQ(data.Get("v2", Engine::Vector2()), Engine::Vector2(1, 2));
    EXPECT_EQ(data.Get("v3", Engine::Vector3()), Engine::Vector3(1, 2, 3));
    EXPECT_EQ(data.Get("c", Engine::Color()), Engine::Color(0, 1, 0, 1));
    EXPECT_EQ(data.DataNum(), 13);

    List<std::int32_t> defaultList{9};
    EXPECT_TRUE(data.Get("missing", defaultList).SameAs(defaultList));
    EXPECT_TRUE(data.Get("missing", defaultList, ",").SameAs(defaultList));
    EXPECT_EQ(data.Get("missing", 5), 5);
    EXPECT_EQ(data.Get("missing", "fallback"), "fallback");

    EXPECT_THROW(data.Get("t", 0), Tarvex::FormatError);
    EXPECT_THROW(data.Get("li", List<std::int32_t>(), ","), Tarvex::FormatError);  // "1|2" is one piece
    EXPECT_THROW(data.Get("v2", Engine::Vector2(), "|"), Tarvex::ArgumentOutOfRangeError);
}

}  // namespace
