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

// ---- Deflater ----

struct ZlibCompress::Deflater::State {
    z_stream stream{};
    Buffer out;
    size_t used = 0;  // compressed bytes in `out`
    bool finished = false;

    ~State() { deflateEnd(&stream); }

    // Runs deflate over the input zlib holds until it has taken all of it (or, with Z_FINISH,
    // until the stream has ended), growing the buffer by half whenever it is full.
    void Run(int flush) {
        for (;;) {
            if (used == out.size) out.Resize(std::max<size_t>(out.size + out.size / 2, 64 * 1024));
            stream.next_out = out.data + used;
            stream.avail_out = Part(out.size - used);
            const uInt room = stream.avail_out;
            const int rc = deflate(&stream, flush);
            used += room - stream.avail_out;
            if (rc == Z_STREAM_END) return;
            if (rc != Z_OK && rc != Z_BUF_ERROR)
                throw std::runtime_error("CompressBytes: zlib error " + std::to_string(rc));
            if (flush == Z_NO_FLUSH && stream.avail_in == 0) return;
        }
    }
};

ZlibCompress::Deflater::Deflater(size_t expectedInput) : _state(std::make_unique<State>()) {
    const int rc = deflateInit(&_state->stream, Z_DEFAULT_COMPRESSION);
    if (rc == Z_MEM_ERROR) throw std::bad_alloc();
    if (rc != Z_OK) throw std::runtime_error("CompressBytes: zlib error " + std::to_string(rc));
    if (expectedInput > 0) _state->out.Resize(deflateBound(&_state->stream, expectedInput));
}

ZlibCompress::Deflater::~Deflater() = default;

void ZlibCompress::Deflater::Write(BytesView part) {
    if (_state->finished) throw std::logic_error("ZlibCompress::Deflater: written after Finish");
    // zlib counts in unsigned int, so a very large part is handed over in pieces.
    while (!part.empty()) {
        const uInt piece = Part(part.size());
        _state->stream.next_in = const_cast<Bytef*>(part.data());
        _state->stream.avail_in = piece;
        _state->Run(Z_NO_FLUSH);
        part = part.subspan(piece);
    }
}

Bytes ZlibCompress::Deflater::Finish() {
    if (_state->finished) throw std::logic_error("ZlibCompress::Deflater: finished twice");
    _state->finished = true;
    _state->stream.next_in = nullptr;
    _state->stream.avail_in = 0;
    _state->Run(Z_FINISH);
    return Bytes(_state->out.data, _state->out.data + _state->used);
}

Bytes ZlibCompress::CompressBytes(BytesView b) {
    Deflater deflater(b.size());
    deflater.Write(b);
    return deflater.Finish();
}

// ---- Inflater ----

struct ZlibCompress::Inflater::State {
    z_stream stream{};
    bool started = false;
    bool ended = false;      // the stream's end was met (and, for the zlib framing, checked)
    bool inputDone = false;  // no input is left to give zlib
    Framing framing = Framing::Zlib;
    BytesView rest;  // input not yet given to zlib (zlib takes it in parts that fit its counts)
    Source source;   // where more comes from, when not all of it is in `rest`
    size_t maxBytes = 0;
    size_t produced = 0;
    Fault fault = Fault::None;
    std::string error, zlibMessage;

    ~State() {
        if (started) inflateEnd(&stream);
    }
    std::optional<size_t> Fail(Fault why, std::string text) {
        fault = why;
        error = std::move(text);
        return std::nullopt;
    }
    std::optional<size_t> FailZlib(int rc, std::string text) {
        zlibMessage = stream.msg ? std::string(stream.msg) : "zlib error " + std::to_string(rc);
        return Fail(Fault::Zlib, std::move(text));
    }
    // The next input for zlib, once what it had is used up; false when there is none left.
    bool Pull() {
        if (inputDone) return false;
        if (rest.empty() && source) rest = source();
        const BytesView next = rest.first(Part(rest.size()));
        rest = rest.subspan(next.size());
        if (next.empty()) {
            inputDone = true;
            return false;
        }
        stream.next_in = const_cast<Bytef*>(next.data());
        stream.avail_in = Part(next.size());
        return true;
    }
    void Start(size_t limit, Framing form) {
        maxBytes = limit;
        framing = form;
        const int rc = form == Framing::RawDeflate ? inflateInit2(&stream, -MAX_WBITS) : inflateInit(&stream);
        if (rc != Z_OK)
            Fail(Fault::CannotStart, "cannot start inflating");
        else
            started = true;
    }
};

ZlibCompress::Inflater::Inflater(BytesView in, size_t maxBytes, Framing framing) : _state(std::make_unique<State>()) {
    State& s = *_state;
    s.rest = in;
    if (in.empty() && framing == Framing::Zlib)
        s.Fail(Fault::Truncated, "no bytes: not a zlib stream");
    else
        s.Start(maxBytes, framing);
}

ZlibCompress::Inflater::Inflater(Source source, size_t maxBytes, Framing framing) : _state(std::make_unique<State>()) {
    _state->source = std::move(source);
    _state->Start(maxBytes, framing);
}

ZlibCompress::Inflater::~Inflater() = default;

size_t ZlibCompress::Inflater::produced() const { return _state->produced; }

const std::string& ZlibCompress::Inflater::error() const { return _state->error; }

ZlibCompress::Inflater::Fault ZlibCompress::Inflater::fault() const { return _state->fault; }

const std::string& ZlibCompress::Inflater::zlibMessage() const { return _state->zlibMessage; }

std::optional<size_t> ZlibCompress::Inflater::Read(std::uint8_t* out, size_t room) {
    State& s = *_state;
    if (s.fault != Fault::None) return std::nullopt;
    if (s.ended) return 0;
    // One byte of room past the limit tells a stream that ends at the limit from one that goes on.
    const size_t left = s.maxBytes - s.produced;
    if (left != SIZE_MAX) room = std::min(room, left + 1);
    z_stream& z = s.stream;
    size_t got = 0;
    while (got < room) {
        if (z.avail_in == 0) s.Pull();
        z.next_out = out + got;
        const uInt offered = Part(room - got);
        z.avail_out = offered;
        const int rc = inflate(&z, Z_NO_FLUSH);
        got += offered - z.avail_out;
        if (s.produced + got > s.maxBytes)
            return s.Fail(Fault::PastLimit,
                          "the stream inflates to more than the limit of " + std::to_string(s.maxBytes) + " bytes");
        if (rc == Z_STREAM_END) {
            if (s.framing == Framing::Zlib && (z.avail_in != 0 || s.Pull()))
                return s.Fail(Fault::BytesFollow, "bytes follow the compressed data");
            s.ended = true;
            break;
        }
        if (rc == Z_NEED_DICT) return s.FailZlib(rc, "the stream needs a preset dictionary");
        if (rc == Z_MEM_ERROR) return s.FailZlib(rc, "not enough memory to inflate");
        if (rc != Z_OK && rc != Z_BUF_ERROR)
            return s.FailZlib(rc, std::string("corrupt compressed data") + (z.msg ? std::string(": ") + z.msg : ""));
        if (z.avail_in == 0 && s.inputDone && z.avail_out != 0)
            return s.Fail(Fault::Truncated, "the compressed data is truncated");
        // Input and room both left, yet no progress: nothing more will come of this stream.
        if (rc == Z_BUF_ERROR && z.avail_in != 0 && z.avail_out != 0) return s.FailZlib(rc, "corrupt compressed data");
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
