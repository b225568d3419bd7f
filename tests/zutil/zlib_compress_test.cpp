/*
 * Tests compression to zlib streams and the way back, both in one call and piece by piece.
 * Reproducible text and random bytes feed the one-shot functions, the Deflater and the Inflater,
 * whose results are compared with each other and with zlib called directly. Broken, foreign,
 * overlong and cut streams must give no value along with a reason. An Inflater is read repeatedly
 * until it returns 0 at the end or nothing on failure, and it takes its input either from one
 * buffer or from a callback that supplies slices.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>

#include "zutil/ZlibCompress.h"

using QX::Bytes;
using QX::ZlibCompress;

namespace {

// The standard fixes the output of mt19937 for a given seed, and no distribution is used, so the
// bytes are the same on each platform and run. The cast keeps the low 8 bits of each number.
Bytes RandomBytes(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    return bytes;
}

Bytes TextBytes(size_t size) {
    static const char* words[] = {"load ", "bundle ", "texture ", "ok\n", "error 404 ", "[info] ", "cache "};
    // The seed is constant, so a shorter text is the beginning of a longer one.
    std::mt19937 random(7);
    Bytes bytes;
    while (bytes.size() < size) {
        // The 7 must equal the number of words above: a larger divisor would index past the array,
        // a smaller one would leave words out.
        std::string word = words[random() % 7];
        bytes.insert(bytes.end(), word.begin(), word.end());
    }
    // The last word can overshoot by up to 9 bytes, the longest being 10, so the text is cut to
    // the exact size.
    bytes.resize(size);
    return bytes;
}

Bytes Of(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A stream in another format or with other settings, made with zlib directly.
Bytes Deflate(const Bytes& data, int windowBits, const std::string& dictionary = "") {
    // Zeroed allocator fields make zlib use its own malloc-based functions; they have to be set
    // before deflateInit2.
    z_stream s{};
    // The sign and range of windowBits choose the wrapping: 15 gives a zlib stream, 31 (15 + 16)
    // gives gzip, and -15 gives raw deflate with no header or check value.
    EXPECT_EQ(deflateInit2(&s, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // A preset dictionary has to be in place before the first deflate call. For a zlib stream it
    // also sets a header flag, which tells the reader that it needs that dictionary.
    if (!dictionary.empty())
        deflateSetDictionary(&s, reinterpret_cast<const Bytef*>(dictionary.data()),
                             static_cast<uInt>(dictionary.size()));
    // deflateBound depends on the settings of the stream, so it is asked after the initialisation.
    // With that much room a single deflate call can finish.
    Bytes out(deflateBound(&s, data.size()) + 32);
    s.next_in = const_cast<Bytef*>(data.data());
    s.avail_in = static_cast<uInt>(data.size());
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    // Z_STREAM_END means that everything was written. With too little room the call would return
    // Z_OK and the output would be incomplete.
    EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

}  // namespace

TEST(ZlibCompressTest, RoundTrips) {
    struct Case {
        const char* name;
        Bytes data;
    };
    const Case cases[] = {
        {"empty", {}},
        {"one byte", {0x42}},
        {"small text", Of("The quick brown fox jumps over the lazy dog")},
        {"1 MiB text", TextBytes(1 << 20)},
        {"1 MiB zeros (output far larger than input)", Bytes(1 << 20, 0)},
        {"1 MiB incompressible", RandomBytes(1 << 20, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes packed = ZlibCompress::CompressBytes(c.data);
        // An assertion, not an expectation, because the next check indexes the first two bytes.
        ASSERT_GE(packed.size(), 2u);
        // A zlib header read as a big-endian 16-bit number is a multiple of 31. For example 0x78
        // 0x9C is 30876, which is 996 * 31.
        EXPECT_EQ((packed[0] * 256 + packed[1]) % 31, 0) << "not a zlib stream header";
        auto unpacked = ZlibCompress::DecompressBytes(packed);
        ASSERT_TRUE(unpacked.has_value());
        EXPECT_EQ(*unpacked, c.data);

        // The stream is plain zlib: zlib itself reads it back.
        Bytes check(c.data.size() + 1);
        // uncompress takes the room here and puts the real length in its place. The one byte of
        // extra room keeps the buffer from being empty in the empty case.
        uLongf checkSize = check.size();
        ASSERT_EQ(uncompress(check.data(), &checkSize, packed.data(), packed.size()), Z_OK);
        check.resize(checkSize);
        EXPECT_EQ(check, c.data);
    }
    // The repetitive text must shrink to under 349525 bytes, so a stream that merely stored its
    // input would not pass.
    EXPECT_LT(ZlibCompress::CompressBytes(TextBytes(1 << 20)).size(), (1u << 20) / 3);
}

// A writer that makes its bytes as it goes hands them over in parts of any size, the output
// growing many times over from its small start: the stream is the one CompressBytes makes of
// the whole.
TEST(ZlibCompressTest, ADeflaterFedInPartsMakesTheStreamOfTheWhole) {
    struct Case {
        const char* name;
        Bytes data;
        size_t part;
    };
    const Case cases[] = {
        {"nothing", {}, 1},
        {"text a byte at a time", TextBytes(5000), 1},
        {"text in odd parts", TextBytes(3 << 20), 777},
        {"incompressible in large parts", RandomBytes(1 << 20, 3), 300000},
        {"zeros in one part", Bytes(1 << 20, 0), 1 << 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZlibCompress::Deflater deflater;
        // The min trims the last part: 3145728 bytes in parts of 777 end with one of 432. For
        // empty data the loop does not run, so Finish has to produce a complete stream without any
        // Write before it.
        for (size_t at = 0; at < c.data.size(); at += c.part)
            deflater.Write(QX::BytesView(c.data).subspan(at, std::min(c.part, c.data.size() - at)));
        const Bytes packed = deflater.Finish();
        EXPECT_EQ(packed, ZlibCompress::CompressBytes(c.data));
        EXPECT_EQ(ZlibCompress::DecompressBytes(packed), c.data);
        // In the first case the data is empty, so even a Write of no bytes must throw once the
        // stream is finished.
        EXPECT_THROW(deflater.Write(c.data), std::logic_error) << "a finished stream takes no more";
        EXPECT_THROW(deflater.Finish(), std::logic_error);
    }
}

TEST(ZlibCompressTest, ReadsStreamsMadeByOtherZlibWriters) {
    Bytes data = TextBytes(100000);
    auto unpacked = ZlibCompress::DecompressBytes(Deflate(data, 15));
    ASSERT_TRUE(unpacked.has_value());
    EXPECT_EQ(*unpacked, data);
}

TEST(ZlibCompressTest, BadInputGivesNothing) {
    Bytes data = TextBytes(5000);
    Bytes good = ZlibCompress::CompressBytes(data);
    // The last byte belongs to the Adler-32 value that ends a zlib stream. Flipping one bit of it
    // leaves the compressed data intact, so only the comparison of check values can notice.
    Bytes badCheck(good.begin(), good.end() - 1);
    badCheck.push_back(good.back() ^ 1);
    Bytes trailing = good;
    trailing.push_back(0);
    Bytes corrupt = good;
    corrupt[good.size() / 2] ^= 0xFF;

    struct Case {
        const char* name;
        Bytes bytes;
        const char* reason;
    };
    // The reason is matched as a part of the message, so the wording around it may change but
    // these words must stay.
    const Case cases[] = {
        {"empty", {}, "no bytes"},
        {"gzip format", Deflate(data, 31), "corrupt"},
        {"raw deflate", Deflate(data, -15), "corrupt"},
        {"preset dictionary", Deflate(data, 15, "load bundle texture"), "dictionary"},
        {"bad check value", badCheck, "corrupt"},
        {"corrupt data", corrupt, "corrupt"},
        {"bytes after the stream", trailing, "bytes follow"},
        {"header only", {0x78, 0x9C}, "truncated"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(ZlibCompress::DecompressBytes(c.bytes, &error).has_value()) << c.name;
        EXPECT_THAT(error, testing::HasSubstr(c.reason)) << c.name;
    }

    // Tries each proper prefix from no bytes to all but the last. The loop stops before
    // good.size(), where the stream would be complete and valid.
    for (size_t length = 0; length < good.size(); ++length) {
        Bytes truncated(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_FALSE(ZlibCompress::DecompressBytes(truncated).has_value()) << "truncated to " << length;
    }
    // Lengths run from 1 to 1394 bytes. The seeds are fixed, so a random input that happened to be
    // valid could not turn up in some runs only.
    for (unsigned seed = 0; seed < 200; ++seed)
        EXPECT_FALSE(ZlibCompress::DecompressBytes(RandomBytes(1 + seed * 7, seed)).has_value()) << "seed " << seed;
}

TEST(ZlibCompressTest, OutputPastTheLimitIsRefused) {
    const Bytes data = TextBytes(100000);
    const Bytes packed = ZlibCompress::CompressBytes(data);
    struct Case {
        size_t limit;
        bool reads;
    };
    // The limit is inclusive: 100000 bytes pass with limits of 100000 and 100001, and are refused
    // with 99999 and 1.
    const Case cases[] = {{data.size(), true}, {data.size() + 1, true}, {data.size() - 1, false}, {1, false}};
    for (const auto& c : cases) {
        std::string error;
        auto unpacked = ZlibCompress::DecompressBytes(packed, &error, c.limit);
        EXPECT_EQ(unpacked.has_value(), c.reads) << "limit " << c.limit;
        if (c.reads)
            EXPECT_EQ(*unpacked, data);
        else
            EXPECT_THAT(error, testing::HasSubstr("more than the limit of " + std::to_string(c.limit)));
    }
    // An empty stream stays within any limit, also none at all.
    EXPECT_EQ(ZlibCompress::DecompressBytes(ZlibCompress::CompressBytes({}), nullptr, 0), Bytes{});
}

TEST(ZlibCompressTest, InflaterHandsOutTheStreamInChunksItsCallerGivesRoomFor) {
    const Bytes data = TextBytes(300000);
    const Bytes packed = ZlibCompress::CompressBytes(data);
    // The rooms go from a single byte to more than the whole output of 300000 bytes, so both many
    // small reads and one with room to spare are covered.
    for (size_t room : {size_t{1}, size_t{7}, size_t{4096}, size_t{1} << 20}) {
        ZlibCompress::Inflater inflater(packed, data.size());
        Bytes out, chunk(room);
        for (;;) {
            // Read has three outcomes: no value is a failure, 0 is the clean end of the stream,
            // and a positive count is the number of bytes put into the chunk. The rest of the
            // chunk still holds older bytes and must not be used.
            auto n = inflater.Read(chunk.data(), chunk.size());
            ASSERT_TRUE(n) << inflater.error();
            if (*n == 0) break;
            ASSERT_LE(*n, room);
            out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(*n));
        }
        EXPECT_EQ(out, data) << "room " << room;
        EXPECT_EQ(inflater.produced(), data.size());
    }
    // Past the limit, cut short, or followed by bytes: the read that meets it fails with the reason.
    Bytes trailing = packed;
    trailing.push_back(0);
    struct Case {
        const char* name;
        Bytes bytes;
        size_t limit;
        const char* reason;
    };
    // The trailing case has the exact limit, so its output fits and the extra byte alone must
    // cause the failure.
    const Case cases[] = {
        {"past the limit", packed, data.size() / 2, "more than the limit"},
        {"cut short", Bytes(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(packed.size() / 2)),
         data.size(), "truncated"},
        {"bytes after the stream", trailing, data.size(), "bytes follow"},
    };
    for (const auto& c : cases) {
        ZlibCompress::Inflater inflater(c.bytes, c.limit);
        Bytes chunk(4096);
        std::optional<size_t> n;
        size_t total = 0;
        while ((n = inflater.Read(chunk.data(), chunk.size())) && *n > 0) total += *n;
        // The loop also stops at a clean end, where n holds 0. An optional without a value is what
        // tells a failure from that.
        EXPECT_FALSE(n) << c.name;
        // Reads before the failing one may already have delivered output, but their sum has to
        // stay within the limit.
        EXPECT_LE(total, c.limit) << c.name;
        EXPECT_THAT(inflater.error(), testing::HasSubstr(c.reason)) << c.name;
        EXPECT_FALSE(inflater.Read(chunk.data(), chunk.size())) << c.name << ": a failed inflater stays failed";
    }
}

namespace {

// Everything an inflater hands out, read in chunks of `room`; nothing when a read fails.
std::optional<Bytes> ReadAll(ZlibCompress::Inflater& inflater, size_t room = 4096) {
    Bytes out, chunk(room);
    for (;;) {
        auto n = inflater.Read(chunk.data(), chunk.size());
        // Output gathered before a failure is dropped, so a caller sees either the complete data
        // or no value.
        if (!n) return std::nullopt;
        if (*n == 0) return out;
        out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(*n));
    }
}

// A source that hands out `bytes` in slices of `slice`, counting what it was asked for.
struct SlicedSource {
    // A reference, so the bytes must outlive this object and the views it hands out.
    const Bytes& bytes;
    size_t slice;
    size_t handed = 0;
    ZlibCompress::Inflater::Source Get() {
        // The callback captures this, so the SlicedSource must neither move nor be destroyed while
        // an inflater still uses it.
        return [this]() {
            // Once everything is handed out n is 0, and the empty view tells the inflater that the
            // input has ended.
            const size_t n = std::min(slice, bytes.size() - handed);
            QX::BytesView view(bytes.data() + handed, n);
            handed += n;
            return view;
        };
    }
};

}  // namespace

TEST(ZlibCompressTest, InflaterReadsRawDeflateUpToItsFinalBlockAndLeavesTheRestUnread) {
    using Framing = ZlibCompress::Inflater::Framing;
    using Fault = ZlibCompress::Inflater::Fault;
    const Bytes data = TextBytes(200000);
    const Bytes raw = Deflate(data, -15);
    Bytes followed = raw;
    for (char c : std::string("anything at all")) followed.push_back(static_cast<std::uint8_t>(c));
    struct Case {
        const char* name;
        Bytes bytes;
        size_t limit;
        Fault fault;
    };
    // Unlike the zlib framing, raw deflate accepts bytes after its final block. In the last case
    // the first byte 0xFF sets the final-block bit and block type 3, which deflate reserves, hence
    // the message "invalid block type".
    const Case cases[] = {
        {"raw deflate", raw, data.size(), Fault::None},
        {"followed by other bytes", followed, data.size(), Fault::None},
        {"empty", {}, data.size(), Fault::Truncated},
        {"cut short", Bytes(raw.begin(), raw.begin() + static_cast<std::ptrdiff_t>(raw.size() / 2)), data.size(),
         Fault::Truncated},
        {"past the limit", raw, data.size() - 1, Fault::PastLimit},
        {"not deflate data", Of("\xff\xff\xff\xff"), data.size(), Fault::Zlib},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZlibCompress::Inflater inflater(c.bytes, c.limit, Framing::RawDeflate);
        const auto out = ReadAll(inflater, 7000);
        EXPECT_EQ(inflater.fault(), c.fault) << inflater.error();
        EXPECT_EQ(out.has_value(), c.fault == Fault::None);
        if (out) {
            EXPECT_EQ(*out, data);
        }
        // The text from zlib is present only for Fault::Zlib. For a cut stream or a passed limit
        // it stays empty.
        EXPECT_EQ(inflater.zlibMessage(), c.fault == Fault::Zlib ? "invalid block type" : "");
    }
    // The zlib framing still takes nothing after its stream, and refuses raw data.
    ZlibCompress::Inflater zlibOfRaw(raw, data.size());
    EXPECT_FALSE(ReadAll(zlibOfRaw));
    EXPECT_EQ(zlibOfRaw.fault(), Fault::Zlib);
}

TEST(ZlibCompressTest, InflaterPullsItsInputFromASourceNoFurtherThanTheStreamGoes) {
    using Framing = ZlibCompress::Inflater::Framing;
    using Fault = ZlibCompress::Inflater::Fault;
    const Bytes data = TextBytes(300000);
    const Bytes packed = ZlibCompress::CompressBytes(data);
    Bytes raw = Deflate(data, -15);
    const size_t rawSize = raw.size();
    raw.resize(rawSize + 100000, 0xab);  // what follows the raw data is never asked for
    Bytes trailing = packed;
    trailing.push_back(0);
    struct Case {
        const char* name;
        // References avoid copying the large buffers for each case, so packed, trailing and raw
        // must stay alive and unchanged during the loop.
        const Bytes& bytes;
        Framing framing;
        size_t slice;
        Fault fault;
    };
    const Case cases[] = {
        {"zlib, one byte at a time", packed, Framing::Zlib, 1, Fault::None},
        {"zlib, in large slices", packed, Framing::Zlib, 65536, Fault::None},
        {"zlib, followed by a byte", trailing, Framing::Zlib, 4096, Fault::BytesFollow},
        {"raw, in slices", raw, Framing::RawDeflate, 4096, Fault::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the inflater, so it is destroyed after it and the captured pointer stays
        // valid.
        SlicedSource source{c.bytes, c.slice};
        ZlibCompress::Inflater inflater(source.Get(), data.size(), c.framing);
        const auto out = ReadAll(inflater, 5000);
        EXPECT_EQ(inflater.fault(), c.fault) << inflater.error();
        if (c.fault == Fault::None) {
            ASSERT_TRUE(out);
            EXPECT_EQ(*out, data);
        }
        if (c.framing == Framing::RawDeflate) {
            // The slice holding the final block may run past it, so up to one slice of 4096 bytes
            // is tolerated. Reading on through the 100000 filler bytes would exceed that.
            EXPECT_LE(source.handed, rawSize + c.slice);
        }
    }
    // A source that ends early: the stream is truncated.
    const Bytes half(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(packed.size() / 2));
    // After the first half the source returns empty views, which must end in a Truncated fault and
    // not in an endless wait for more input.
    SlicedSource source{half, 1000};
    ZlibCompress::Inflater inflater(source.Get(), data.size());
    EXPECT_FALSE(ReadAll(inflater));
    EXPECT_EQ(inflater.fault(), Fault::Truncated);
    EXPECT_THAT(inflater.error(), testing::HasSubstr("truncated"));
}
