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

std::optional<Bytes> ZlibCompress::DecompressBytes(BytesView b, std::string* error) {
    auto refuse = [&](std::string why) -> std::optional<Bytes> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    if (b.empty()) return refuse("no bytes: not a zlib stream");
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return refuse("cannot start inflating");
    struct End {
        z_stream& s;
        ~End() { inflateEnd(&s); }
    } end{stream};

    // zlib counts in unsigned int, so very large buffers are handed over in parts.
    auto part = [](size_t n) { return static_cast<uInt>(std::min<size_t>(n, UINT_MAX)); };
    Buffer out;
    size_t inLeft = b.size();
    size_t produced = 0;
    stream.next_in = const_cast<Bytef*>(b.data());
    for (;;) {
        if (stream.avail_in == 0) {
            stream.avail_in = part(inLeft);
            inLeft -= stream.avail_in;
        }
        if (produced == out.size) out.Resize(std::max<size_t>({out.size * 2, b.size() * 4, 4096}));
        stream.next_out = out.data + produced;
        stream.avail_out = part(out.size - produced);
        uInt room = stream.avail_out;
        int rc = inflate(&stream, Z_NO_FLUSH);
        produced += room - stream.avail_out;
        if (rc == Z_STREAM_END) break;
        if (rc == Z_NEED_DICT) return refuse("the stream needs a preset dictionary");
        if (rc == Z_MEM_ERROR) return refuse("not enough memory to inflate");
        if (rc != Z_OK && rc != Z_BUF_ERROR)
            return refuse(std::string("corrupt compressed data") + (stream.msg ? std::string(": ") + stream.msg : ""));
        if (stream.avail_in == 0 && inLeft == 0 && stream.avail_out != 0) return refuse("the compressed data is truncated");
    }
    if (stream.avail_in != 0 || inLeft != 0) return refuse("bytes follow the compressed data");
    return Bytes(out.data, out.data + produced);
}

}  // namespace QX
