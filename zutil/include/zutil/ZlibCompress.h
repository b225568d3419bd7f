#pragma once
// zlib stream format (RFC 1950), compression level 6, and the bounded inflate that every reader
// of compressed outside input goes through. Plain functions and an inflater object that one
// thread at a time uses.

#include <cstddef>
#include <cstdint>
#include <functional>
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

    // One zlib stream (the same level as CompressBytes) made from bytes given in parts, for
    // writers that make their bytes as they go and so never hold them all at once. Only the
    // compressed bytes are held; they grow by half as they need. One thread at a time.
    class Deflater final {
    public:
        // expectedInput: what the parts will add up to, when known (room for its compressed
        // form is taken at once); 0 grows from a small start.
        explicit Deflater(std::size_t expectedInput = 0);
        ~Deflater();
        Deflater(const Deflater&) = delete;
        Deflater& operator=(const Deflater&) = delete;

        // Compresses the next part.
        void Write(BytesView part);
        // Ends the stream and hands over its bytes in an exact-size buffer; the deflater is then
        // spent (std::logic_error for any later call).
        Bytes Finish();

    private:
        struct State;
        std::unique_ptr<State> _state;
    };

    // The inverse of CompressBytes. Gives nothing, never throws, for bytes that are not exactly
    // one complete zlib stream: a bad header or check value, corrupt or truncated data, a preset
    // dictionary, or bytes after the end of the stream. Empty input is not a stream either; a
    // stream that inflates to more than maxBytes is refused as soon as it passes them. The
    // reason goes to *error when error is given. Memory: the inflated bytes grow in place up to
    // at most maxBytes, then are handed over in an exact-size buffer.
    static std::optional<Bytes> DecompressBytes(BytesView b, std::string* error = nullptr,
                                                std::size_t maxBytes = DefaultMaxInflatedBytes);

    // One compressed stream inflated chunk by chunk into memory its caller gives, for readers
    // that turn the bytes into something else as they come and so never hold them all at once.
    class Inflater final {
    public:
        // How the compressed bytes are framed.
        enum class Framing {
            Zlib,        // one zlib stream (header, deflate data, check value) and nothing after it
            RawDeflate,  // bare deflate data up to the end of its final block; what follows is never read
        };
        // What went wrong, for callers that word it themselves.
        enum class Fault {
            None,
            CannotStart,  // zlib could not make its inflater
            Truncated,    // the input ends before the stream does (no input at all included)
            PastLimit,    // the stream inflates to more than maxBytes
            BytesFollow,  // bytes after the end of a zlib stream
            Zlib,         // zlib refused the data: corrupt, a preset dictionary, or no memory
        };
        // Where input comes from when it is not all in memory: each call gives the next bytes,
        // none once there are no more; they stay valid until the next call. An exception it
        // throws passes through Read. Called no further than the stream goes (for the zlib
        // framing, once more to see that nothing follows).
        using Source = std::function<BytesView()>;

        // The input (which must outlive the inflater) or its source; at most maxBytes inflated.
        Inflater(BytesView in, std::size_t maxBytes, Framing framing = Framing::Zlib);
        Inflater(Source source, std::size_t maxBytes, Framing framing = Framing::Zlib);
        ~Inflater();
        Inflater(const Inflater&) = delete;
        Inflater& operator=(const Inflater&) = delete;

        // Up to `room` (> 0) more inflated bytes into `out`: how many, 0 once the stream has
        // ended whole, none when it does not inflate (the same faults as DecompressBytes, or
        // more than maxBytes in all); fault() and error() then say why, and every later read
        // gives none too.
        std::optional<std::size_t> Read(std::uint8_t* out, std::size_t room);
        // The inflated bytes handed out so far.
        std::size_t produced() const;
        // Why the stream did not inflate; "" while it does.
        const std::string& error() const;
        Fault fault() const;
        // zlib's own words for a Zlib fault ("invalid block type", or "zlib error N" where it
        // has none); "" for any other.
        const std::string& zlibMessage() const;

    private:
        struct State;
        std::unique_ptr<State> _state;
    };
};

}  // namespace QX
