/*
 * Checks MD5 on strings, on byte views and through a digest fed piece by piece, comparing the hex
 * text with fixed values or with the one-shot result for the same bytes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "zutil/ZEncrypt.h"

using QX::ZEncrypt;

TEST(ZEncryptTest, KnownDigests) {
    struct Case {
        std::string text;
        std::string digest;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
        {std::string("\0\xff\x80", 3), "4fd64cb80c3f86e1e9d0f559af8b370f"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ZEncrypt::MD5(c.text), c.digest) << '"' << c.text << '"';
        // The view takes its length from size(), so the case with an embedded zero byte is hashed
        // at its full three bytes.
        QX::BytesView bytes(reinterpret_cast<const std::uint8_t*>(c.text.data()), c.text.size());
        EXPECT_EQ(ZEncrypt::MD5(bytes), c.digest) << '"' << c.text << '"';
    }
}

TEST(ZEncryptTest, OneMebibyteBuffer) {
    QX::Bytes buffer(1 << 20);
    // The product wraps at 32 bits and its top byte is kept: i = 1 gives 158, i = 2 gives 60.
    for (std::uint32_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 24);
    EXPECT_EQ(ZEncrypt::MD5(buffer), "900fad0e36be8d5ba0cb1653208c9f07");  // md5sum of the same bytes
}

TEST(ZEncryptTest, DigestOfChunksIsTheDigestOfTheWhole) {
    std::string text;
    for (int i = 0; i < 5000; ++i) text += std::to_string(i) + ",";
    const QX::BytesView all(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    // The text is 23890 bytes. Chunks of 64 match MD5's block size and leave a last chunk of 18,
    // while chunks of 1 and 63 make blocks span several Add calls.
    for (size_t chunk : {size_t{1}, size_t{63}, size_t{64}, size_t{4096}, text.size()}) {
        QX::ZEncrypt::MD5Digest digest;
        for (size_t at = 0; at < all.size(); at += chunk) digest.Add(all.subspan(at, std::min(chunk, all.size() - at)));
        EXPECT_EQ(digest.Text(), QX::ZEncrypt::MD5(text)) << "chunks of " << chunk;
    }
    QX::ZEncrypt::MD5Digest none;
    EXPECT_EQ(none.Text(), "d41d8cd98f00b204e9800998ecf8427e");
}
