#include "zutil/ZlibCompress.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

namespace QX {
namespace {

// The working buffer: malloc'd, so nothing zero-fills it and realloc can grow a large one
// without copying. The result is copied once into an exact-size vector: cheaper than writing
// into a vector, which zero-fills every byte it grows by and copies on every growth.
struct Buffer {
    std::uint8_t* data = nullptr;
    size_t size = 0;

    ~Buffer() { std::free(data); }
    void Resize(size_t newSize) {
        void* grown = std::realloc(data, newSize);
        if (!grown) throw std::bad_alloc();
        data = static_cast<std::uint8_t*>(grown);
        size = newSize;
    }
};

// zlib counts in unsigned int, so very large buffers are handed over in parts.
uInt Part(size_t n) { return static_cast<uInt>(std::min<size_t>(n, UINT_MAX)); }

}  // namespace

Bytes ZlibCompress::CompressBytes(BytesView b) {
    Buffer out;
    out.Resize(compressBound(b.size()));
    uLongf size = out.size;
    int rc = compress2(out.data, &size, b.data(), b.size(), Z_DEFAULT_COMPRESSION);
    if (rc == Z_MEM_ERROR) throw std::bad_alloc();
    if (rc != Z_OK) throw std::runtime_error("CompressBytes: zlib error " + std::to_string(rc));
    return Bytes(out.data, out.data + size);
}

// ---- Inflater ----

struct ZlibCompress::Inflater::State {
    z_stream stream{};
    bool started = false;
    bool ended = false;  // the stream's end was met and checked
    size_t inLeft = 0;   // input not yet announced to zlib
    size_t maxBytes = 0;
    size_t produced = 0;
    std::string error;

    ~State() {
        if (started) inflateEnd(&stream);
    }
    std::optional<size_t> Fail(std::string why) {
        error = std::move(why);
        return std::nullopt;
    }
};

ZlibCompress::Inflater::Inflater(BytesView in, size_t maxBytes) : _state(std::make_unique<State>()) {
    State& s = *_state;
    s.maxBytes = maxBytes;
    s.inLeft = in.size();
    s.stream.next_in = const_cast<Bytef*>(in.data());
    if (in.empty())
        s.error = "no bytes: not a zlib stream";
    else if (inflateInit(&s.stream) != Z_OK)
        s.error = "cannot start inflating";
    else
        s.started = true;
}

ZlibCompress::Inflater::~Inflater() = default;

size_t ZlibCompress::Inflater::produced() const { return _state->produced; }

const std::string& ZlibCompress::Inflater::error() const { return _state->error; }

std::optional<size_t> ZlibCompress::Inflater::Read(std::uint8_t* out, size_t room) {
    State& s = *_state;
    if (!s.error.empty()) return std::nullopt;
    if (s.ended) return 0;
    // One byte of room past the limit tells a stream that ends at the limit from one that goes on.
    const size_t left = s.maxBytes - s.produced;
    if (left != SIZE_MAX) room = std::min(room, left + 1);
    z_stream& z = s.stream;
    size_t got = 0;
    while (got < room) {
        if (z.avail_in == 0) {
            z.avail_in = Part(s.inLeft);
            s.inLeft -= z.avail_in;
        }
        z.next_out = out + got;
        const uInt offered = Part(room - got);
        z.avail_out = offered;
        const int rc = inflate(&z, Z_NO_FLUSH);
        got += offered - z.avail_out;
        if (s.produced + got > s.maxBytes)
            return s.Fail("the stream inflates to more than the limit of " + std::to_string(s.maxBytes) + " bytes");
        if (rc == Z_STREAM_END) {
            if (z.avail_in != 0 || s.inLeft != 0) return s.Fail("bytes follow the compressed data");
            s.ended = true;
            break;
        }
        if (rc == Z_NEED_DICT) return s.Fail("the stream needs a preset dictionary");
        if (rc == Z_MEM_ERROR) return s.Fail("not enough memory to inflate");
        if (rc != Z_OK && rc != Z_BUF_ERROR)
            return s.Fail(std::string("corrupt compressed data") + (z.msg ? std::string(": ") + z.msg : ""));
        if (z.avail_in == 0 && s.inLeft == 0 && z.avail_out != 0) return s.Fail("the compressed data is truncated");
        // Input and room both left, yet no progress: nothing more will come of this stream.
        if (rc == Z_BUF_ERROR && z.avail_in != 0 && z.avail_out != 0) return s.Fail("corrupt compressed data");
    }
    s.produced += got;
    return got;
}

// ---- DecompressBytes ----

std::optional<Bytes> ZlibCompress::DecompressBytes(BytesView b, std::string* error, size_t maxBytes) {
    Inflater inflater(b, maxBytes);
    Buffer out;
    size_t produced = 0;
    for (;;) {
        if (produced == out.size) {
            // Grow by doubling from about what the input suggests, never past one byte more than
            // the limit (the byte that tells a stream at the limit from a longer one).
            const size_t cap = maxBytes == SIZE_MAX ? SIZE_MAX : maxBytes + 1;
            const size_t next = std::max<size_t>({out.size * 2, b.size() * 4, 4096});
            out.Resize(std::max<size_t>(std::min(next, cap), produced + 1));
        }
        auto n = inflater.Read(out.data + produced, out.size - produced);
        if (!n) {
            if (error) *error = inflater.error();
            return std::nullopt;
        }
        if (*n == 0) break;
        produced += *n;
    }
    return Bytes(out.data, out.data + produced);
}

}  // namespace QX
