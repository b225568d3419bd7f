#pragma once
// zlib stream format (RFC 1950), compression level 6, and the bounded inflate that every reader
// of compressed outside input goes through. Plain functions and an inflater object that one
// thread at a time uses.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "zutil/Bytes.h"

namespace QX {

class ZlibCompress final {
public:
    ZlibCompress() = delete;

    // What DecompressBytes gives at most unless told otherwise: 1 GiB, far above the version
    // lists and bundles of a client (a few MiB), yet refused before a stream that inflates
    // without end has taken the device's memory.
    static constexpr std::size_t DefaultMaxInflatedBytes = std::size_t{1} << 30;

    static Bytes CompressBytes(BytesView b);

    // The inverse of CompressBytes. Gives nothing, never throws, for bytes that are not exactly
    // one complete zlib stream: a bad header or check value, corrupt or truncated data, a preset
    // dictionary, or bytes after the end of the stream. Empty input is not a stream either; a
    // stream that inflates to more than maxBytes is refused as soon as it passes them. The
    // reason goes to *error when error is given. Memory: the inflated bytes grow in place up to
    // at most maxBytes, then are handed over in an exact-size buffer.
    static std::optional<Bytes> DecompressBytes(BytesView b, std::string* error = nullptr,
                                                std::size_t maxBytes = DefaultMaxInflatedBytes);

    // One zlib stream inflated chunk by chunk into memory its caller gives, for readers that
    // turn the bytes into something else as they come and so never hold them all at once.
    // The input must outlive the inflater.
    class Inflater final {
    public:
        Inflater(BytesView in, std::size_t maxBytes);
        ~Inflater();
        Inflater(const Inflater&) = delete;
        Inflater& operator=(const Inflater&) = delete;

        // Up to `room` (> 0) more inflated bytes into `out`: how many, 0 once the stream has
        // ended whole (nothing follows it), none when it does not inflate (the same faults as
        // DecompressBytes, or more than maxBytes in all); error() then says why, and every
        // later read gives none too.
        std::optional<std::size_t> Read(std::uint8_t* out, std::size_t room);
        // The inflated bytes handed out so far.
        std::size_t produced() const;
        // Why the stream did not inflate; "" while it does.
        const std::string& error() const;

    private:
        struct State;
        std::unique_ptr<State> _state;
    };
};

}  // namespace QX
