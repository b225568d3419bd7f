#pragma once
// Reading a movie file: the zlib header's two bytes are skipped unread, the rest is inflated as
// raw deflate data up to the end of its final block (the Adler-32 trailer after it is never
// read), and the inflated bytes are parsed as one MovieEntity.
//
// A few kilobytes of deflate data can announce gigabytes, so inflating stops with an
// InflateError once the output would pass a limit (256 MiB unless the caller gives another).
// Pictures inside the movie are left as bytes; their decoders refuse sizes over 16384 px a side.
//
// Plain functions over plain data: any thread.

#include <cstddef>
#include <cstdint>
#include <istream>
#include <span>
#include <vector>

#include "svga/Errors.h"
#include "svga/Messages.h"

namespace Svga {

inline constexpr std::size_t DefaultInflateLimit = std::size_t{256} << 20;

// Inflates a whole movie file held in memory. Throws InflateError.
std::vector<std::uint8_t> InflateMovie(std::span<const std::uint8_t> file, std::size_t limit = DefaultInflateLimit);

// Inflates a movie file from a seekable stream: seeks to byte 2 from its beginning, then reads
// only as far as the deflate data goes. Throws InflateError (a stream that cannot seek or read
// included).
std::vector<std::uint8_t> InflateMovie(std::istream& file, std::size_t limit = DefaultInflateLimit);

// Parses inflated bytes as one movie. Throws ParseError.
MovieEntity ParseMovie(std::span<const std::uint8_t> inflated);

// InflateMovie then ParseMovie.
MovieEntity ReadMovie(std::span<const std::uint8_t> file, std::size_t limit = DefaultInflateLimit);

}  // namespace Svga
