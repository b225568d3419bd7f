// Inflating and parsing movie files.

#include "svga/MovieReader.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/wire_format_lite.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <unordered_set>

namespace Svga {
namespace {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::internal::WireFormatLite;
using google::protobuf::io::CodedInputStream;

constexpr std::size_t ChunkSize = 64 * 1024;
// Output up to this size is inflated in one pass into a buffer that doubles; past it, a
// counting pass first, so that the buffer is made once at its final size.
constexpr std::size_t OnePassBytes = std::size_t{4} << 20;

[[noreturn]] void Fail(const std::string& why) { throw InflateError("SVGA inflate failed: " + why); }

[[noreturn]] void FailPastLimit(std::size_t limit) {
    Fail("the movie inflates past the limit of " + std::to_string(limit) + " bytes");
}

struct Chunk {
    const std::uint8_t* data;
    std::size_t size;
};

// Where the deflate data comes from: `read` fills a buffer and gives the count (0 at the end of
// the input); `restart` goes back to the first byte of the deflate data.
struct Source {
    std::function<Chunk()> read;
    std::function<void()> restart;
};

struct Output {
    std::size_t produced = 0;
    bool ended = false;  // the final block ended
};

// One raw-inflate pass over the source until the final deflate block ends. `room(produced)`
// gives where the next output goes (empty: no more room, the pass stops there). Nothing past
// the final block is asked for beyond the chunk that holds its end.
template <class Room>
Output InflatePass(Source& source, Room&& room) {
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) Fail("zlib cannot start an inflater");
    struct End {
        z_stream* z;
        ~End() { inflateEnd(z); }
    } end{&z};
    Output out;
    for (;;) {
        if (z.avail_in == 0) {
            auto [data, size] = source.read();
            if (size == 0) Fail("the deflate data ends before its final block");
            z.next_in = const_cast<Bytef*>(data);
            z.avail_in = static_cast<uInt>(size);
        }
        const std::span<std::uint8_t> space = room(out.produced);
        if (space.empty()) return out;
        const std::size_t n = std::min<std::size_t>(space.size(), UINT_MAX);
        z.next_out = space.data();
        z.avail_out = static_cast<uInt>(n);
        const int rc = inflate(&z, Z_NO_FLUSH);
        out.produced += n - z.avail_out;
        if (rc == Z_STREAM_END) {
            out.ended = true;
            return out;
        }
        if (rc == Z_OK || rc == Z_BUF_ERROR) continue;  // more input or more room needed
        Fail(z.msg ? z.msg : "zlib error " + std::to_string(rc));
    }
}

std::vector<std::uint8_t> InflateRaw(Source& source, std::size_t sizeHint, std::size_t limit) {
    // Room for at most limit + 1 bytes: reaching the extra byte is how passing the limit shows.
    const std::size_t room = limit == SIZE_MAX ? limit : limit + 1;
    const std::size_t onePass = std::min(room, OnePassBytes);
    std::vector<std::uint8_t> out(std::min(onePass, std::max<std::size_t>(ChunkSize, sizeHint * 2)));
    Output got = InflatePass(source, [&](std::size_t produced) -> std::span<std::uint8_t> {
        if (produced == out.size()) {
            if (out.size() >= onePass) return {};
            out.resize(std::min(onePass, out.size() * 2));
        }
        return {out.data() + produced, out.size() - produced};
    });
    if (got.ended && got.produced <= limit) {
        out.resize(got.produced);
        out.shrink_to_fit();
        return out;
    }
    if (onePass == room) FailPastLimit(limit);

    // A large movie: learn its size without keeping the bytes, then inflate it again into a
    // buffer of that size (and one byte more, to see that the second pass ends where the
    // first did).
    out = {};
    std::vector<std::uint8_t> scratch(ChunkSize);
    source.restart();
    got = InflatePass(source, [&](std::size_t produced) -> std::span<std::uint8_t> {
        if (produced > limit) return {};
        return scratch;
    });
    if (!got.ended || got.produced > limit) FailPastLimit(limit);
    scratch = {};
    const std::size_t size = got.produced;
    out.resize(size + 1);
    source.restart();
    got = InflatePass(source, [&](std::size_t produced) -> std::span<std::uint8_t> {
        return {out.data() + produced, out.size() - produced};
    });
    if (!got.ended || got.produced != size) Fail("the movie changed while it was read");
    out.resize(size);
    return out;
}

// Counts the records a parse of one `type` message makes (see the header), adding to `count`;
// false as soon as the count passes `limit`. A fault in the wire ends the count where it
// stands: the parse then refuses the same bytes before it gets further.
bool CountRecords(CodedInputStream& in, const Descriptor* type, std::size_t& count, std::size_t limit, int depth) {
    // Deeper than protobuf's own parse goes: that parse refuses it.
    if (depth > 100) return true;
    for (;;) {
        const std::uint32_t tag = in.ReadTag();
        if (tag == 0) return true;
        const auto wire = WireFormatLite::GetTagWireType(tag);
        if (wire == WireFormatLite::WIRETYPE_END_GROUP) return true;
        const FieldDescriptor* field = type ? type->FindFieldByNumber(WireFormatLite::GetTagFieldNumber(tag)) : nullptr;
        const bool known = field && wire == WireFormatLite::WireTypeForFieldType(
                                                static_cast<WireFormatLite::FieldType>(field->type()));
        if (known && field->type() == FieldDescriptor::TYPE_MESSAGE) {
            if (++count > limit) return false;
            std::uint32_t length = 0;
            if (!in.ReadVarint32(&length)) return true;
            const auto outer = in.PushLimit(static_cast<int>(std::min<std::uint32_t>(length, INT_MAX)));
            if (!CountRecords(in, field->message_type(), count, limit, depth + 1)) return false;
            in.PopLimit(outer);
            continue;
        }
        if (!known) {
            // Kept in the unknown-field set, one entry each; a group's fields each too.
            if (++count > limit) return false;
            if (wire == WireFormatLite::WIRETYPE_START_GROUP) {
                if (!CountRecords(in, nullptr, count, limit, depth + 1)) return false;
                continue;
            }
        }
        if (!WireFormatLite::SkipField(&in, tag)) return true;
    }
}

// clang-format off
int WireSize(std::span<const std::uint8_t> bytes) { return static_cast<int>(std::min<std::size_t>(bytes.size(), INT_MAX)); }

}  // namespace

std::vector<std::uint8_t> InflateMovie(std::span<const std::uint8_t> file, std::size_t limit) {
    // clang-format on
    // The two header bytes are skipped whatever they hold; a shorter file has no deflate data.
    const std::span<const std::uint8_t> deflate = file.size() > 2 ? file.subspan(2) : std::span<const std::uint8_t>();
    std::span<const std::uint8_t> rest = deflate;
    Source source{[&rest]() {
                      // zlib counts input in 32-bit amounts: hand the data over in amounts that fit.
                      const std::size_t n = std::min<std::size_t>(rest.size(), UINT_MAX);
                      Chunk chunk{rest.data(), n};
                      rest = rest.subspan(n);
                      return chunk;
                  },
                  [&rest, deflate]() { rest = deflate; }};
    return InflateRaw(source, deflate.size(), limit);
}

std::vector<std::uint8_t> InflateMovie(std::istream& file, std::size_t limit) {
    auto start = [&file]() {
        file.clear();
        if (!file.seekg(2, std::ios::beg)) Fail("the movie stream cannot be positioned at byte 2");
    };
    start();
    std::vector<std::uint8_t> buffer(ChunkSize);
    Source source{[&]() {
                      if (!file.good()) return Chunk{buffer.data(), 0};
                      file.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
                      if (file.bad()) Fail("the movie stream cannot be read");
                      return Chunk{buffer.data(), static_cast<std::size_t>(file.gcount())};
                  },
                  start};
    return InflateRaw(source, 0, limit);
}

MovieEntity ParseMovie(std::span<const std::uint8_t> inflated, std::size_t recordLimit) {
    MovieEntity movie;
    if (inflated.size() > static_cast<std::size_t>(INT_MAX))
        throw ParseError("SVGA parse failed: the inflated movie is larger than a protobuf message can be");
    {
        CodedInputStream in(inflated.data(), WireSize(inflated));
        std::size_t records = 0;
        if (!CountRecords(in, MovieEntity::descriptor(), records, recordLimit, 0))
            throw ParseError("SVGA parse failed: the movie holds more than the limit of " +
                             std::to_string(recordLimit) + " records");
    }
    if (!movie.ParseFromArray(inflated.data(), static_cast<int>(inflated.size())))
        throw ParseError("SVGA parse failed: the inflated bytes are not a well-formed MovieEntity message");
    return movie;
}

MovieEntity ReadMovie(std::span<const std::uint8_t> file, std::size_t limit, std::size_t recordLimit) {
    return ParseMovie(InflateMovie(file, limit), recordLimit);
}

std::vector<std::string> ImageKeysInReadOrder(std::span<const std::uint8_t> inflated) {
    constexpr int imagesField = MovieEntity::kImagesFieldNumber;
    std::vector<std::string> keys;
    std::unordered_set<std::string> seen;
    CodedInputStream in(inflated.data(), WireSize(inflated));
    for (std::uint32_t tag; (tag = in.ReadTag()) != 0;) {
        if (tag != WireFormatLite::MakeTag(imagesField, WireFormatLite::WIRETYPE_LENGTH_DELIMITED)) {
            if (!WireFormatLite::SkipField(&in, tag)) break;
            continue;
        }
        std::uint32_t length = 0;
        if (!in.ReadVarint32(&length)) break;
        const auto outer = in.PushLimit(static_cast<int>(std::min<std::uint32_t>(length, INT_MAX)));
        std::string key;  // the entry's last key field, "" without one
        bool whole = true;
        for (std::uint32_t inner; whole && (inner = in.ReadTag()) != 0;) {
            if (inner == WireFormatLite::MakeTag(1, WireFormatLite::WIRETYPE_LENGTH_DELIMITED))
                whole = WireFormatLite::ReadString(&in, &key);
            else
                whole = WireFormatLite::SkipField(&in, inner);
        }
        if (!whole || in.BytesUntilLimit() != 0) break;
        in.PopLimit(outer);
        if (seen.insert(key).second) keys.push_back(std::move(key));
    }
    return keys;
}

}  // namespace Svga
