// The asset bundle reader on arbitrary bytes: read as a whole bundle file, and (so that the
// fuzzer reaches the message and its checks without having to learn zlib) as the bundle's
// message behind a valid header and zlib stream. Pictures and sounds are decoded, with picture
// sizes held small so that announced sizes cannot exhaust memory.

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/bundles/BundleFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Engine::BundleReadOptions options;
    options.imageLimits.maxSide = 1024;
    options.imageLimits.maxPixels = 1024 * 1024;
    options.maxMessageBytes = 16u << 20;
    std::string error;
    (void)Engine::ReadBundle({data, size}, &error, options);

    std::vector<uint8_t> file(8 + compressBound(static_cast<uLong>(size)));
    std::memcpy(file.data(), Engine::BundleMagic, 4);
    for (int i = 0; i < 4; ++i)
        file[static_cast<size_t>(4 + i)] = static_cast<uint8_t>(Engine::BundleFormatVersion >> (8 * i));
    uLongf compressed = static_cast<uLongf>(file.size() - 8);
    if (compress2(file.data() + 8, &compressed, data, static_cast<uLong>(size), 1) != Z_OK) return 0;
    file.resize(8 + compressed);
    if (auto contents = Engine::ReadBundle(file, &error, options)) {
        // What reads must write back and read again the same.
        auto again = Engine::ReadBundle(Engine::WriteBundle(*contents), &error, options);
        if (!again || again->assets.size() != contents->assets.size()) __builtin_trap();
    }
    return 0;
}
