// Inflating and parsing movie files.

#include "svga/MovieReader.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <string>

namespace Svga {
namespace {

constexpr std::size_t ChunkSize = 64 * 1024;

[[noreturn]] void Fail(const std::string& why) { throw InflateError("SVGA inflate failed: " + why); }

// Raw-inflates what `read` hands over (it fills a buffer and gives the count, 0 at the end of
// the input) until the final deflate block ends. Nothing past that block is asked for beyond
// the chunk that holds its end.
template <class Read>
std::vector<std::uint8_t> InflateRaw(Read&& read, std::size_t sizeHint, std::size_t limit) {
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) Fail("zlib cannot start an inflater");
    struct End {
        z_stream* z;
        ~End() { inflateEnd(z); }
    } end{&z};

    // Room for at most limit + 1 bytes: reaching the extra byte is how passing the limit shows.
    const std::size_t room = limit == SIZE_MAX ? limit : limit + 1;
    std::vector<std::uint8_t> out;
    out.resize(std::min(room, std::max<std::size_t>(ChunkSize, sizeHint * 2)));
    std::size_t produced = 0;
    for (;;) {
        if (z.avail_in == 0) {
            auto [data, size] = read();
            if (size == 0) Fail("the deflate data ends before its final block");
            z.next_in = const_cast<Bytef*>(data);
            z.avail_in = static_cast<uInt>(size);
        }
        if (produced == out.size()) {
            if (out.size() >= room) Fail("the movie inflates past the limit of " + std::to_string(limit) + " bytes");
            out.resize(std::min(room, out.size() * 2));
        }
        std::size_t space = std::min<std::size_t>(out.size() - produced, UINT_MAX);
        z.next_out = out.data() + produced;
        z.avail_out = static_cast<uInt>(space);
        int rc = inflate(&z, Z_NO_FLUSH);
        produced += space - z.avail_out;
        if (produced > limit) Fail("the movie inflates past the limit of " + std::to_string(limit) + " bytes");
        if (rc == Z_STREAM_END) break;
        if (rc == Z_OK || rc == Z_BUF_ERROR) continue;  // more input or more room needed
        Fail(z.msg ? z.msg : "zlib error " + std::to_string(rc));
    }
    out.resize(produced);
    out.shrink_to_fit();
    return out;
}

struct Chunk {
    const std::uint8_t* data;
    std::size_t size;
};

}  // namespace

std::vector<std::uint8_t> InflateMovie(std::span<const std::uint8_t> file, std::size_t limit) {
    // The two header bytes are skipped whatever they hold; a shorter file has no deflate data.
    std::span<const std::uint8_t> rest = file.size() > 2 ? file.subspan(2) : std::span<const std::uint8_t>();
    return InflateRaw(
        [&rest]() {
            // zlib counts input in 32-bit amounts: hand the data over in pieces that fit.
            std::size_t n = std::min<std::size_t>(rest.size(), UINT_MAX);
            Chunk chunk{rest.data(), n};
            rest = rest.subspan(n);
            return chunk;
        },
        rest.size(), limit);
}

std::vector<std::uint8_t> InflateMovie(std::istream& file, std::size_t limit) {
    file.clear();
    if (!file.seekg(2, std::ios::beg)) Fail("the movie stream cannot be positioned at byte 2");
    std::vector<std::uint8_t> buffer(ChunkSize);
    return InflateRaw(
        [&]() {
            if (!file.good()) return Chunk{buffer.data(), 0};
            file.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
            if (file.bad()) Fail("the movie stream cannot be read");
            return Chunk{buffer.data(), static_cast<std::size_t>(file.gcount())};
        },
        0, limit);
}

MovieEntity ParseMovie(std::span<const std::uint8_t> inflated) {
    MovieEntity movie;
    if (inflated.size() > static_cast<std::size_t>(INT_MAX))
        throw ParseError("SVGA parse failed: the inflated movie is larger than a protobuf message can be");
    if (!movie.ParseFromArray(inflated.data(), static_cast<int>(inflated.size())))
        throw ParseError("SVGA parse failed: the inflated bytes are not a well-formed MovieEntity message");
    return movie;
}

MovieEntity ReadMovie(std::span<const std::uint8_t> file, std::size_t limit) {
    return ParseMovie(InflateMovie(file, limit));
}

}  // namespace Svga
