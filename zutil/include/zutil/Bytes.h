#pragma once
// Byte buffers and the I/O error of the utility library.

#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace QX {

using Bytes = std::vector<std::uint8_t>;
using BytesView = std::span<const std::uint8_t>;

// A file-system operation that failed; the message names the path and the reason.
class IOError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace QX
