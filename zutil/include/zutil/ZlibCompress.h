#pragma once
// zlib stream format (RFC 1950), compression level 6.

#include <optional>
#include <string>

#include "zutil/Bytes.h"

namespace QX {

class ZlibCompress final {
public:
    ZlibCompress() = delete;

    static Bytes CompressBytes(BytesView b);

    // The inverse of CompressBytes. Gives nothing, never throws, for bytes that are not exactly
    // one complete zlib stream: a bad header or check value, corrupt or truncated data, a preset
    // dictionary, or bytes after the end of the stream. Empty input is not a stream either. The
    // reason goes to *error when error is given.
    static std::optional<Bytes> DecompressBytes(BytesView b, std::string* error = nullptr);
};

}  // namespace QX
