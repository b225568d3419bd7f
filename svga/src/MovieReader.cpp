// Inflating and parsing movie files.

#include "svga/MovieReader.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/wire_format_lite.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <unordered_set>
#include <utility>

#include "zutil/ZlibCompress.h"

namespace Svga {
namespace {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::internal::WireFormatLite;
using google::protobuf::io::CodedInputStream;

using Inflater = QX::ZlibCompress::Inflater;

constexpr std::size_t ChunkSize = 64 * 1024;
// Output up to this size is inflated in one pass into a buffer that doubles; past it, a
// counting pass first, so that the buffer is made once at its final size.
constexpr std::size_t OnePassBytes = std::size_t{4} << 20;

[[noreturn]] void Fail(const std::string& why) { throw InflateError("SVGA inflate failed: " + why); }

[[noreturn]] void FailPastLimit(std::size_t limit) {
    Fail("the movie inflates past the limit of " + std::to_string(limit) + " bytes");
}

// The deflate data from its first byte, given afresh for each pass.
using Source = std::function<Inflater::Source()>;

// Inflates into `room(produced)` (where the next output goes; empty: no more room, the pass
// stops there) until the final deflate block ends; whether it ended, and the bytes it made.
template <class Room>
std::pair<bool, std::size_t> InflatePass(const Source& source, std::size_t limit, Room&& room) {
    Inflater inflater(source(), limit, Inflater::Framing::RawDeflate);
    for (;;) {
        const std::span<std::uint8_t> space = room(inflater.produced());
        if (space.empty()) return {false, inflater.produced()};
        const auto n = inflater.Read(space.data(), space.size());
        if (n == 0) return {true, inflater.produced()};
        if (n) continue;
        switch (inflater.fault()) {
            case Inflater::Fault::PastLimit: FailPastLimit(limit);
            case Inflater::Fault::Truncated: Fail("the deflate data ends before its final block");
            case Inflater::Fault::CannotStart: Fail("zlib cannot start an inflater");
            default: Fail(inflater.zlibMessage().empty() ? inflater.error() : inflater.zlibMessage());
        }
    }
}

std::vector<std::uint8_t> InflateRaw(const Source& source, std::size_t sizeHint, std::size_t limit) {
    // Each pass refuses output past the limit itself; a first pass that stops for want of room
    // has therefore met the one-pass size, below the limit.
    const std::size_t room = limit == SIZE_MAX ? limit : limit + 1;
    const std::size_t onePass = std::min(room, OnePassBytes);
    std::vector<std::uint8_t> out(std::min(onePass, std::max<std::size_t>(ChunkSize, sizeHint * 2)));
    auto [ended, produced] = InflatePass(source, limit, [&](std::size_t done) -> std::span<std::uint8_t> {
        if (done == out.size()) {
            if (out.size() >= onePass) return {};
            out.resize(std::min(onePass, out.size() * 2));
        }
        return {out.data() + done, out.size() - done};
    });
    if (ended) {
        out.resize(produced);
        out.shrink_to_fit();
        return out;
    }

    // A large movie: learn its size without keeping the bytes, then inflate it again into a
    // buffer of that size (and one byte more, to see that the second pass ends where the
    // first did).
    out = {};
    std::vector<std::uint8_t> scratch(ChunkSize);
    const std::size_t size =
        InflatePass(source, limit, [&](std::size_t) { return std::span<std::uint8_t>(scratch); }).second;
    scratch = {};
    out.resize(size + 1);
    std::tie(ended, produced) = InflatePass(source, limit, [&](std::size_t done) -> std::span<std::uint8_t> {
        return {out.data() + done, out.size() - done};
    });
    if (!ended || produced != size) Fail("the movie changed while it was read");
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
    return InflateRaw(
        [deflate]() -> Inflater::Source { return [rest = deflate]() mutable { return std::exchange(rest, {}); }; },
        deflate.size(), limit);
}

std::vector<std::uint8_t> InflateMovie(std::istream& file, std::size_t limit) {
    std::vector<std::uint8_t> buffer(ChunkSize);
    auto start = [&]() -> Inflater::Source {
        file.clear();
        if (!file.seekg(2, std::ios::beg)) Fail("the movie stream cannot be positioned at byte 2");
        return [&]() {
            if (!file.good()) return QX::BytesView();
            file.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
            if (file.bad()) Fail("the movie stream cannot be read");
            return QX::BytesView(buffer.data(), static_cast<std::size_t>(file.gcount()));
        };
    };
    return InflateRaw(start, 0, limit);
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
