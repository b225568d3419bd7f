// DecompressBytes on any bytes never crashes, and what it gives back round-trips.
// zlib itself is not instrumented, so random bytes rarely get past the stream header: each
// input is also compressed, checked to round-trip, and read back with one byte changed
// (position and value from the input), which reaches deep into the inflater.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "zutil/ZlibCompress.h"

namespace {

void CheckRoundTrip(const std::optional<QX::Bytes>& unpacked) {
    if (!unpacked) return;
    if (QX::ZlibCompress::DecompressBytes(QX::ZlibCompress::CompressBytes(*unpacked)) != unpacked) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    QX::BytesView input(data, size);
    CheckRoundTrip(QX::ZlibCompress::DecompressBytes(input));

    QX::Bytes packed = QX::ZlibCompress::CompressBytes(input);
    auto unpacked = QX::ZlibCompress::DecompressBytes(packed);
    if (!unpacked || !std::equal(unpacked->begin(), unpacked->end(), input.begin(), input.end())) std::abort();

    if (size >= 3) {
        size_t at = (data[0] | data[1] << 8) % packed.size();
        packed[at] ^= data[2] | 1;
        CheckRoundTrip(QX::ZlibCompress::DecompressBytes(packed));
    }
    return 0;
}
