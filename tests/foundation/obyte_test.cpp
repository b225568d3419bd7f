#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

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
        {0, "00"},          {127, "7F"},          {128, "80 80"},          {16383, "BF FF"},
        {16384, "C0 00 40 00"}, {536870911, "DF FF FF FF"}, {536870912, "E0 20 00 00 00"}, {-1, "E0 FF FF FF FF"},
    };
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
    EXPECT_EQ(Written([](OByte& b) { b.Append(std::int8_t{-1}); b.Append(std::uint8_t{7}); }), Hex("FF 07"));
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
    EXPECT_THROW(b.PopByte(), std::out_of_range);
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
    for (const std::string& s : {std::string(), std::string("abc"), std::string("汉字"), std::string(20000, 'y')}) b.Append(s);
    b.AppendEnd();
    EXPECT_EQ(b.PopString(), "");
    EXPECT_EQ(b.PopString(), "abc");
    EXPECT_EQ(b.PopString(), "汉字");
    EXPECT_EQ(b.PopString(), std::string(20000, 'y'));
}

TEST(OByte, BytesThatAreNotUtf8ReadAsReplacementCharacters) {
    OByte b(Hex("03 61 FF 62"));
    EXPECT_EQ(b.PopString(), "a\xEF\xBF\xBD" "b");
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
    EXPECT_EQ(Written([](OByte& b) { b.Append(Engine::Color(1, 0, 0.5f, 1)); }), OByte::ToByte(Engine::Color(1, 0, 0.5f, 1)));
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
    EXPECT_THROW(b.PopByte(), std::out_of_range);
}

TEST(OByte, AReadPastTheEndFailsAndKeepsWhatWasReadBefore) {
    OByte b(Hex("01 02 03 04 05 06"));
    EXPECT_EQ(b.PopInt(), 0x01020304);
    EXPECT_THROW(b.PopInt(), std::out_of_range);
    EXPECT_THROW(b.PopByte(), std::out_of_range);  // the cursor has passed the end
}

TEST(OByte, APrefixAnnouncingMoreThanRemainsFailsBeforeAllocatingAndKeepsTheCursor) {
    const char* cases[] = {
        "05 61 62",             // five bytes announced, two there
        "E0 7F FF FF FF 00",    // two gigabytes announced
        "E0 FF FF FF FF",       // negative
        "DF FF FF FF",          // half a gigabyte, nothing there
    };
    for (const char* bytes : cases) {
        SCOPED_TRACE(bytes);
        {
            OByte b(Hex(bytes));
            EXPECT_THROW(b.PopString(), std::out_of_range);
            EXPECT_EQ(b.PopByte(), Hex(bytes)[0]);  // the cursor stayed at the prefix
        }
        {
            OByte b(Hex(bytes));
            EXPECT_THROW(b.PopBytes(), std::out_of_range);
            EXPECT_EQ(b.PopByte(), Hex(bytes)[0]);
        }
    }
}
