#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/Culture.h"
#include "foundation/Errors.h"
#include "foundation/OByte.h"

using Tarvex::Collections::OByte;
using Bytes = std::vector<std::uint8_t>;

namespace {

Bytes Hex(const std::string& text) {
    Bytes out;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        out.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return out;
}

template <class F>
Bytes Written(F write) {
    OByte b;
    write(b);
    return b.AppendEnd();
}

}  // namespace

TEST(OByte, SizePrefixesTakeOneTwoFourOrFiveBytesAndReadBack) {
    const struct {
        std::int32_t size;
        const char* bytes;
    } cases[] = {
        // clang-format off
        {0, "00"},          {127, "7F"},          {128, "80 80"},          {16383, "BF FF"},
        {16384, "C0 00 40 00"}, {536870911, "DF FF FF FF"}, {536870912, "E0 20 00 00 00"}, {-1, "E0 FF FF FF FF"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(OByte::SizeToByte(c.size), Hex(c.bytes));
        EXPECT_EQ(Written([&](OByte& b) { b.AppendSize(c.size); }), Hex(c.bytes));
        OByte reader(Hex(c.bytes));
        EXPECT_EQ(reader.PopSize(), c.size);
    }
}

TEST(OByte, NumbersAreBigEndianWithTheirExactBytes) {
    EXPECT_EQ(OByte::ToByte(std::int32_t{-2}), Hex("FF FF FF FE"));
    EXPECT_EQ(OByte::ToByte(1.0f), Hex("3F 80 00 00"));
    EXPECT_EQ(OByte::ToByte(1.0), Hex("3F F0 00 00 00 00 00 00"));
    EXPECT_EQ(OByte::ToByte(std::int16_t{-2}), Hex("FF FE"));
    EXPECT_EQ(OByte::ToByte(std::uint64_t{0x0102030405060708}), Hex("01 02 03 04 05 06 07 08"));
    EXPECT_EQ(OByte::ToByte(true), Hex("01"));
    EXPECT_EQ(Written([](OByte& b) {
                  b.Append(std::int8_t{-1});
                  b.Append(std::uint8_t{7});
              }),
              Hex("FF 07"));
}

TEST(OByte, EveryScalarComesBackInOrder) {
    OByte b;
    b.Append(true);
    b.Append(std::uint8_t{200});
    b.Append(std::int8_t{-100});
    b.Append(std::int16_t{-30000});
    b.Append(std::uint16_t{60000});
    b.Append(std::int32_t{-2000000000});
    b.Append(std::uint32_t{4000000000u});
    b.Append(std::int64_t{-9000000000000000000});
    b.Append(std::uint64_t{18000000000000000000u});
    b.Append(-1.5f);
    b.Append(3.141592653589793);
    b.AppendEnd();
    EXPECT_TRUE(b.PopBool());
    EXPECT_EQ(b.PopByte(), 200);
    EXPECT_EQ(b.PopSByte(), -100);
    EXPECT_EQ(b.PopShort(), -30000);
    EXPECT_EQ(b.PopUShort(), 60000);
    EXPECT_EQ(b.PopInt(), -2000000000);
    EXPECT_EQ(b.PopUInt(), 4000000000u);
    EXPECT_EQ(b.PopLong(), -9000000000000000000);
    EXPECT_EQ(b.PopULong(), 18000000000000000000u);
    EXPECT_EQ(b.PopFloat(), -1.5f);
    EXPECT_EQ(b.PopDouble(), 3.141592653589793);
    EXPECT_THROW(b.PopByte(), Tarvex::IndexOutOfRangeError);
}

TEST(OByte, OnlyTheByteOneReadsAsTrue) {
    OByte b(Hex("01 02 00 FF"));
    EXPECT_TRUE(b.PopBool());
    EXPECT_FALSE(b.PopBool());
    EXPECT_FALSE(b.PopBool());
    EXPECT_FALSE(b.PopBool());
}

TEST(OByte, StringsAreASizePrefixAndTheirUtf8Bytes) {
    EXPECT_EQ(OByte::ToByte("abc"), Hex("03 61 62 63"));
    EXPECT_EQ(OByte::ToByte(std::string()), Hex("00"));
    EXPECT_EQ(OByte::ToByte(static_cast<const char*>(nullptr)), Hex("00"));
    const Bytes long200 = OByte::ToByte(std::string(200, 'x'));
    ASSERT_EQ(long200.size(), 202u);
    EXPECT_EQ(long200[0], 0x80);
    EXPECT_EQ(long200[1], 0xC8);
    EXPECT_EQ(OByte::ToByte("汉字"), Hex("06 E6 B1 89 E5 AD 97"));

    OByte b;
    for (const std::string& s : {std::string(), std::string("abc"), std::string("汉字"), std::string(20000, 'y')})
        b.Append(s);
    b.AppendEnd();
    EXPECT_EQ(b.PopString(), "");
    EXPECT_EQ(b.PopString(), "abc");
    EXPECT_EQ(b.PopString(), "汉字");
    EXPECT_EQ(b.PopString(), std::string(20000, 'y'));
}

TEST(OByte, BytesThatAreNotUtf8ReadAsReplacementCharacters) {
    OByte b(Hex("03 61 FF 62"));
    // clang-format off
    EXPECT_EQ(b.PopString(), "a\xEF\xBF\xBD" "b");
    // clang-format on
}

TEST(OByte, ByteBlocksRoundTripFromArraysAndSpans) {
    OByte b;
    b.Append(Bytes{1, 2, 3});
    b.AppendBytes(Bytes{});
    EXPECT_EQ(b.AppendEnd(), Hex("03 01 02 03 00"));
    EXPECT_EQ(b.PopBytes(), (Bytes{1, 2, 3}));
    EXPECT_EQ(b.PopBytes(), Bytes{});
}

TEST(OByte, VectorsAndColoursAreTheirFloatComponents) {
    EXPECT_EQ(OByte::ToByte(Engine::Color(1, 0, 0.5f, 1)), Hex("3F800000 00000000 3F000000 3F800000"));
    EXPECT_EQ(Written([](OByte& b) { b.Append(Engine::Color(1, 0, 0.5f, 1)); }),
              OByte::ToByte(Engine::Color(1, 0, 0.5f, 1)));
    EXPECT_EQ(OByte::ToByte(Engine::Vector2(1, -2)), Hex("3F800000 C0000000"));

    OByte b;
    b.Append(Engine::Vector2(1.5f, -2));
    b.Append(Engine::Vector3(1, 2, 3));
    b.Append(Engine::Color(1, 0, 0.5f, 1));
    b.Append(Engine::Color32{255, 0, 128, 255});
    b.AppendEnd();
    EXPECT_EQ(b.PopVector2(), Engine::Vector2(1.5f, -2));
    EXPECT_EQ(b.PopVector3(), Engine::Vector3(1, 2, 3));
    EXPECT_EQ(b.PopColor(), Engine::Color(1, 0, 0.5f, 1));
    EXPECT_EQ(b.PopColor32(), Engine::Color(1, 0, 128 / 255.0f, 1));
}

TEST(OByte, AppendEndHandsOutEverythingWrittenAndReadingGoesOn) {
    OByte b;
    b.Append(std::int32_t{1});
    EXPECT_EQ(b.AppendEnd(), Hex("00 00 00 01"));
    EXPECT_EQ(b.PopInt(), 1);
    b.Append(std::int32_t{2});
    EXPECT_EQ(b.AppendEnd(), Hex("00 00 00 01 00 00 00 02"));
    EXPECT_EQ(b.PopInt(), 2);
}

TEST(OByte, ABufferForWritingHasNothingToReadBeforeAppendEnd) {
    OByte b;
    b.Append(std::int32_t{1});
    EXPECT_THROW(b.PopByte(), Tarvex::IndexOutOfRangeError);
}

TEST(OByte, AReadPastTheEndFailsAndKeepsWhatWasReadBefore) {
    OByte b(Hex("01 02 03 04 05 06"));
    EXPECT_EQ(b.PopInt(), 0x01020304);
    EXPECT_THROW(b.PopInt(), Tarvex::IndexOutOfRangeError);
    EXPECT_THROW(b.PopByte(), Tarvex::IndexOutOfRangeError);  // the cursor has passed the end
}

TEST(OByte, APrefixAnnouncingMoreThanRemainsFailsBeforeAllocatingAndKeepsTheCursor) {
    const char* cases[] = {
        // clang-format off
        "05 61 62",             // five bytes announced, two there
        "E0 7F FF FF FF 00",    // two gigabytes announced
        "E0 FF FF FF FF",       // negative
        "DF FF FF FF",          // half a gigabyte, nothing there
    };
    // clang-format on
    for (const char* bytes : cases) {
        SCOPED_TRACE(bytes);
        {
            OByte b(Hex(bytes));
            EXPECT_THROW(b.PopString(), Tarvex::IndexOutOfRangeError);
            EXPECT_EQ(b.PopByte(), Hex(bytes)[0]);  // the cursor stayed at the prefix
        }
        {
            OByte b(Hex(bytes));
            EXPECT_THROW(b.PopBytes(), Tarvex::IndexOutOfRangeError);
            EXPECT_EQ(b.PopByte(), Hex(bytes)[0]);
        }
    }
}

using Tarvex::Dictionary;
using Tarvex::List;
using Tarvex::Collections::ORow;

TEST(OByte, RowsAreTheirFieldsWithoutAPrefix) {
    EXPECT_EQ(Written([](OByte& b) { b.Append(ORow<std::int32_t, std::string>(1, "ab")); }), Hex("00000001 02 61 62"));
    EXPECT_EQ(Written([](OByte& b) { b.Append(ORow<std::int32_t, std::int32_t, std::int32_t>(1, 2, -1)); }),
              Hex("00000001 00000002 FFFFFFFF"));

    OByte b;
    b.Append(ORow<std::int32_t, std::string>(7, "汉"));
    b.Append(ORow<std::int32_t, float>(-1, 0.5f));
    b.Append(ORow<float, float>(1, 2));
    b.Append(ORow<std::int32_t, std::int32_t>(3, 4));
    b.Append(ORow<float, float, float>(1, 2, 3));
    b.Append(ORow<std::int32_t, std::int32_t, std::int32_t>(5, 6, 7));
    b.AppendEnd();
    EXPECT_EQ(b.PopRowIS(), (ORow<std::int32_t, std::string>(7, "汉")));
    EXPECT_EQ(b.PopRowIF(), (ORow<std::int32_t, float>(-1, 0.5f)));
    EXPECT_EQ(b.PopRowFF(), (ORow<float, float>(1, 2)));
    EXPECT_EQ(b.PopRowII(), (ORow<std::int32_t, std::int32_t>(3, 4)));
    EXPECT_EQ(b.PopRowFFF(), (ORow<float, float, float>(1, 2, 3)));
    EXPECT_EQ(b.PopRowIII(), (ORow<std::int32_t, std::int32_t, std::int32_t>(5, 6, 7)));
}

TEST(OByte, ListsAreACountAndTheirItems) {
    EXPECT_EQ(Written([](OByte& b) { b.Append(List<std::int32_t>{1, -2}); }), Hex("02 00000001 FFFFFFFE"));
    EXPECT_EQ(Written([](OByte& b) { b.Append(List<std::string>{"a", ""}); }), Hex("02 01 61 00"));
    EXPECT_EQ(Written([](OByte& b) {
                  b.Append(List<ORow<std::string, std::string>>{{"k", "v"}});
              }),
              Hex("01 01 6B 01 76"));

    OByte b;
    b.Append(List<std::int32_t>{1, -2});
    b.Append(List<std::uint32_t>{4000000000u});
    b.Append(List<std::int64_t>{-5});
    b.Append(List<std::uint64_t>{});
    b.Append(List<float>{0.25f, -1});
    b.Append(List<double>{1e300});
    b.Append(List<std::string>{"x", "汉字"});
    b.Append(List<ORow<std::int32_t, std::int32_t>>{{1, 2}, {3, 4}});
    b.Append(List<ORow<std::int32_t, float>>{{1, 2.5f}});
    b.Append(List<ORow<float, float>>{{1, 2}});
    b.Append(List<ORow<std::string, std::string>>{{"a", "b"}});
    b.Append(List<ORow<std::int32_t, std::string>>{{9, "nine"}});
    b.Append(List<ORow<float, float, float>>{{1, 2, 3}});
    b.Append(List<ORow<std::int32_t, std::int32_t, std::int32_t>>{{1, 2, 3}});
    b.Append(List<std::uint8_t>{9, 8});
    b.AppendEnd();
    EXPECT_EQ(b.PopListInt(), (List<std::int32_t>{1, -2}));
    EXPECT_EQ(b.PopListUInt(), (List<std::uint32_t>{4000000000u}));
    EXPECT_EQ(b.PopListLong(), (List<std::int64_t>{-5}));
    EXPECT_EQ(b.PopListULong(), (List<std::uint64_t>{}));
    EXPECT_EQ(b.PopListFloat(), (List<float>{0.25f, -1}));
    EXPECT_EQ(b.PopListDouble(), (List<double>{1e300}));
    EXPECT_EQ(b.PopListString(), (List<std::string>{"x", "汉字"}));
    EXPECT_EQ(b.PopListII(), (List<ORow<std::int32_t, std::int32_t>>{{1, 2}, {3, 4}}));
    EXPECT_EQ(b.PopListIF(), (List<ORow<std::int32_t, float>>{{1, 2.5f}}));
    EXPECT_EQ(b.PopListFF(), (List<ORow<float, float>>{{1, 2}}));
    EXPECT_EQ(b.PopListSS(), (List<ORow<std::string, std::string>>{{"a", "b"}}));
    EXPECT_EQ(b.PopListIS(), (List<ORow<std::int32_t, std::string>>{{9, "nine"}}));
    EXPECT_EQ(b.PopListFFF(), (List<ORow<float, float, float>>{{1, 2, 3}}));
    EXPECT_EQ(b.PopListIII(), (List<ORow<std::int32_t, std::int32_t, std::int32_t>>{{1, 2, 3}}));
    EXPECT_EQ(b.PopBytes(), (Bytes{9, 8}));
}

TEST(OByte, BooleanListsPackEightToAByteAndLeaveTheCallersListAlone) {
    const struct {
        List<bool> list;
        const char* bytes;
    } cases[] = {
        {{true, false, true}, "03 A0"},
        {{true, true, true, true, false, false, false, true}, "08 F1"},
        {{true, false, false, false, false, false, false, false, true}, "09 80 80"},
        {{}, "00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        const auto before = c.list.Count();
        EXPECT_EQ(Written([&](OByte& b) { b.Append(c.list); }), Hex(c.bytes));
        EXPECT_EQ(c.list.Count(), before);
        OByte reader(Hex(c.bytes));
        EXPECT_EQ(reader.PopListBool(), c.list);
    }
}

TEST(OByte, DictionariesAreACountAndEachKeyAndValueInOrder) {
    EXPECT_EQ(Written([](OByte& b) {
                  b.Append(Dictionary<std::string, std::uint8_t>{{"b", 2}, {"a", 1}});
              }),
              Hex("02 01 62 02 01 61 01"));

    OByte b;
    b.Append(Dictionary<std::string, std::uint8_t>{{"z", 1}, {"y", 2}});
    b.Append(Dictionary<std::int32_t, std::int32_t>{{3, 30}, {1, 10}});
    b.Append(Dictionary<std::int32_t, std::string>{{1, "one"}});
    b.Append(Dictionary<std::string, std::string>{{"k", "v"}, {"汉", "字"}});
    b.Append(Dictionary<std::int32_t, float>{{2, 0.5f}});
    b.AppendSize(1);  // a string to byte block dictionary, written by hand
    b.Append("blob");
    b.Append(Bytes{1, 2});
    b.AppendEnd();
    EXPECT_EQ(b.PopDictSB(), (Dictionary<std::string, std::uint8_t>{{"z", 1}, {"y", 2}}));
    EXPECT_EQ(b.PopDictII(), (Dictionary<std::int32_t, std::int32_t>{{3, 30}, {1, 10}}));
    EXPECT_EQ(b.PopDictIS(), (Dictionary<std::int32_t, std::string>{{1, "one"}}));
    EXPECT_EQ(b.PopDictSS(), (Dictionary<std::string, std::string>{{"k", "v"}, {"汉", "字"}}));
    EXPECT_EQ(b.PopDictIF(), (Dictionary<std::int32_t, float>{{2, 0.5f}}));
    EXPECT_EQ(b.PopDictSBs(), (Dictionary<std::string, Bytes>{{"blob", Bytes{1, 2}}}));
}

TEST(OByte, ARepeatedKeyFailsTheDictionary) {
    OByte b(Hex("02 00000001 00000002 00000001 00000003"));
    EXPECT_THROW(b.PopDictII(), Tarvex::DuplicateKeyError);
}

TEST(OByte, NullListsAndDictionariesAreRefusedBeforeAnythingIsWritten) {
    OByte b;
    EXPECT_THROW(b.Append(List<std::int32_t>::Null()), Tarvex::ArgumentNullError);
    EXPECT_THROW(b.Append(List<bool>::Null()), Tarvex::ArgumentNullError);
    EXPECT_THROW(b.Append(List<std::uint8_t>::Null()), Tarvex::ArgumentNullError);
    EXPECT_THROW(b.Append(Dictionary<std::string, std::string>::Null()), Tarvex::ArgumentNullError);
    EXPECT_EQ(b.AppendEnd(), Bytes{});
}

TEST(OByte, CountsBeyondTheDataFailBeforeAllocatingAndKeepTheCursor) {
    const struct {
        const char* bytes;
        const char* why;
    } cases[] = {
        {"E0 7F FF FF FF", "two thousand million items, none there"},
        {"E0 FF FF FF FF", "a negative count"},
        {"DF FF FF FF 00", "half a thousand million strings, one byte there"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const Bytes data = Hex(c.bytes);
        for (auto pop : {+[](OByte& b) { b.PopListInt(); }, +[](OByte& b) { b.PopListString(); },
                         +[](OByte& b) { b.PopListIII(); }, +[](OByte& b) { b.PopListBool(); },
                         +[](OByte& b) { b.PopDictSS(); }, +[](OByte& b) { b.PopDictSBs(); }}) {
            OByte b(data);
            EXPECT_THROW(pop(b), Tarvex::IndexOutOfRangeError);
            EXPECT_EQ(b.PopByte(), data[0]);
        }
    }
    OByte ints(Hex("03 00000001 00000002"));  // three ints, two there
    EXPECT_THROW(ints.PopListInt(), Tarvex::IndexOutOfRangeError);
    EXPECT_EQ(ints.PopByte(), 3);
    OByte bools(Hex("11 FF FF"));  // 17 booleans need three bytes
    EXPECT_THROW(bools.PopListBool(), Tarvex::IndexOutOfRangeError);
    EXPECT_EQ(bools.PopByte(), 0x11);
}

TEST(OByte, DatesAreFourteenDigitsOnTheTwentyFourHourClock) {
    using Tarvex::DateTime;
    const auto bytes = Written([](OByte& b) { b.Append(DateTime(2024, 3, 2, 13, 5, 9)); });
    EXPECT_EQ(bytes, OByte::ToByte("20240302130509"));
    EXPECT_EQ(bytes[0], 0x0E);
    for (const DateTime d : {DateTime(2024, 3, 2, 13, 5, 9), DateTime(2024, 3, 2, 0, 30, 0), DateTime(1, 1, 1),
                             DateTime(9999, 12, 31, 23, 59, 59)}) {
        SCOPED_TRACE(d.ToString("s"));
        OByte b;
        b.Append(d);
        b.AppendEnd();
        EXPECT_EQ(b.PopDateTime(), d);
    }
    OByte fraction;
    fraction.Append(DateTime(2024, 1, 1, 10, 0, 0, 999));
    fraction.AppendEnd();
    EXPECT_EQ(fraction.PopDateTime(), DateTime(2024, 1, 1, 10, 0, 0));
}

TEST(OByte, ADateTextOfAnotherFormFailsAsAFormatError) {
    for (const char* text : {"2024030213050", "20241302130509", "20240230000000", "2024030224000a", "20240302240000"}) {
        SCOPED_TRACE(text);
        OByte b(OByte::ToByte(text));
        EXPECT_THROW(b.PopDateTime(), Tarvex::FormatError);
    }
}

TEST(OByte, DatesAreWrittenWithInvariantDigitsUnderAnyCulture) {
    Tarvex::ScopedCulture german(Tarvex::Culture::CommaDecimal());
    OByte b;
    b.Append(Tarvex::DateTime(2024, 3, 2, 13, 5, 9));
    EXPECT_EQ(b.AppendEnd(), OByte::ToByte("20240302130509"));
    EXPECT_EQ(b.PopDateTime(), Tarvex::DateTime(2024, 3, 2, 13, 5, 9));
}
