#include <gtest/gtest.h>

#include <string>

#include "foundation/Utf16.h"

using namespace Tarvex;

TEST(Utf16, CountsCodeUnitsNotBytes) {
    struct Case {
        std::string text;
        std::int64_t units;
    } cases[] = {
        // clang-format off
        {"", 0},
        {"abc", 3},
        {"中文", 2},           // 6 bytes, one unit each
        {"é", 1},              // 2 bytes
        {"a😀b", 4},           // the emoji is a surrogate pair
        {"\xff" "a", 2},       // a stray byte counts one
        {"\xe4\xb8", 2},       // a truncated sequence: one per byte
        {"\xc0\xaf", 2},       // overlong
        {"\xed\xa0\x80", 3},   // an encoded surrogate
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(Utf16Length(c.text), c.units) << c.text;
}

TEST(Utf16, OffsetsAndSubstringsInUnits) {
    const std::string t = "a中😀b";  // units: a=0, 中=1, 😀=2..3, b=4
    EXPECT_EQ(Utf16ToByteOffset(t, 0), 0u);
    EXPECT_EQ(Utf16ToByteOffset(t, 1), 1u);
    EXPECT_EQ(Utf16ToByteOffset(t, 2), 4u);
    EXPECT_EQ(Utf16ToByteOffset(t, 3), 4u);  // inside the pair: the character's start
    EXPECT_EQ(Utf16ToByteOffset(t, 4), 8u);
    EXPECT_EQ(Utf16ToByteOffset(t, 5), 9u);
    EXPECT_EQ(Utf16ToByteOffset(t, 6), std::string_view::npos);
    EXPECT_EQ(ByteToUtf16Offset(t, 4), 2);
    EXPECT_EQ(ByteToUtf16Offset(t, 8), 4);
    EXPECT_EQ(ByteToUtf16Offset(t, 100), 5);
    EXPECT_EQ(Utf16Substring(t, 1, 3), "中😀");
    EXPECT_EQ(Utf16Substring(t, 4, 10), "b");
    EXPECT_EQ(Utf16Substring(t, -1, 2), "a");
    EXPECT_EQ(Utf16Substring(t, 9, 1), "");
}

TEST(Utf16, ConvertsBothWaysAndReplacesMalformedInput) {
    EXPECT_EQ(ToUtf16("a中😀"), (std::u16string{u'a', u'中', 0xD83D, 0xDE00}));
    EXPECT_EQ(ToUtf8(u"a中😀"), "a中😀");
    EXPECT_EQ(ToUtf16("\xff"), std::u16string(1, u'\uFFFD'));
    EXPECT_EQ(ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}
