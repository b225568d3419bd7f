#pragma once
// Reading a movie file: the zlib header's two bytes are skipped unread, the rest is inflated as
// raw deflate data up to the end of its final block (the Adler-32 trailer after it is never
// read), and the inflated bytes are parsed as one MovieEntity.
//
// A movie is outside input, so each step has a limit, settable by the caller:
//   - inflating stops with an InflateError once the output would pass the inflate limit
//     (256 MiB unless the caller gives another): a few kilobytes of deflate data can announce
//     gigabytes. While inflating, memory stays within the output's size and a few MiB: a movie
//     that inflates past 4 MiB is inflated twice, once to learn its size and once into a
//     buffer of exactly that size, rather than into one that doubles;
//   - parsing is refused with a ParseError when the movie holds more records than the record
//     limit (1,000,000 unless the caller gives another), counted on the wire before any object
//     is made: a record is every message a parse makes (sprite, frame record, transform,
//     layout, shape and its parts, audio, image entry) and every field the schema does not
//     know. A few bytes a record inflate to a few hundred bytes each once parsed, so the
//     inflate limit alone would let 40 MB of empty frame records take gigabytes.
// Pictures inside the movie are left as bytes; their decoders refuse sizes over 16384 px a side
// and pictures whose data is missing or cut short.
//
// Plain functions over plain data: any thread.

#include <cstddef>
#include <cstdint>
#include <istream>
#include <span>
#include <string>
#include <vector>

#include "svga/Errors.h"
#include "svga/Messages.h"

namespace Svga {

inline constexpr std::size_t DefaultInflateLimit = std::size_t{256} << 20;
inline constexpr std::size_t DefaultRecordLimit = 1'000'000;

// Inflates a whole movie file held in memory. Throws InflateError.
std::vector<std::uint8_t> InflateMovie(std::span<const std::uint8_t> file, std::size_t limit = DefaultInflateLimit);

// Inflates a movie file from a seekable stream: seeks to byte 2 from its beginning, then reads
// only as far as the deflate data goes (a second time, from byte 2 again, for a movie past
// 4 MiB inflated). Throws InflateError (a stream that cannot seek or read included).
std::vector<std::uint8_t> InflateMovie(std::istream& file, std::size_t limit = DefaultInflateLimit);

// Parses inflated bytes as one movie. Throws ParseError, also for more records than
// `recordLimit`.
MovieEntity ParseMovie(std::span<const std::uint8_t> inflated, std::size_t recordLimit = DefaultRecordLimit);

// InflateMovie then ParseMovie.
MovieEntity ReadMovie(std::span<const std::uint8_t> file, std::size_t limit = DefaultInflateLimit,
                      std::size_t recordLimit = DefaultRecordLimit);

// The keys of the movie's images in the order the inflated bytes give them, each once, at its
// first entry (a later entry with the same key replaces the value but keeps that place). The
// parsed map has no order of its own: this is the order to decode and list the images in, the
// same on every run. Bytes that do not parse give the keys read before the fault.
std::vector<std::string> ImageKeysInReadOrder(std::span<const std::uint8_t> inflated);

}  // namespace Svga
