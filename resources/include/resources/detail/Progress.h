#pragma once
// The progress of an update strategy, read in one go: what a progress display polls.

#include <cstdint>

namespace QX::detail {

struct Progress {
    std::int64_t bytes = 0;       // bytes done
    std::int64_t bytesTotal = 0;  // bytes to fetch
    std::int32_t files = 0;       // files done
    std::int32_t filesTotal = 0;  // files to fetch

    bool operator==(const Progress&) const = default;
};

}  // namespace QX::detail
