// The movie reader on arbitrary bytes: read as a whole movie file, and (so that the fuzzer
// reaches the message parser without having to learn deflate) as the inflated message behind a
// valid zlib stream. What reads must serialize, read again and compare equal, with an equal hash.

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "svga/MovieReader.h"

namespace {

void RoundTrip(const Svga::MovieEntity& movie) {
    const std::string wire = movie.SerializeAsString();
    Svga::MovieEntity again;
    if (!again.ParseFromString(wire)) __builtin_trap();
    if (!Svga::Equals(movie, again) || Svga::Hash(movie) != Svga::Hash(again)) __builtin_trap();
    (void)Svga::ToString(again);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr std::size_t limit = 16u << 20;
    try {
        RoundTrip(Svga::ReadMovie({data, size}, limit));
    } catch (const Svga::SvgaError&) {
    }

    std::vector<uint8_t> file(compressBound(static_cast<uLong>(size)));
    uLongf compressed = static_cast<uLongf>(file.size());
    if (compress2(file.data(), &compressed, data, static_cast<uLong>(size), 1) != Z_OK) return 0;
    file.resize(compressed);
    try {
        RoundTrip(Svga::ReadMovie(file, limit));
    } catch (const Svga::ParseError&) {
    }
    return 0;
}
