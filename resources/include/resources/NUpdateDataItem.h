#pragma once
// One row of a version list: the unit that every update strategy compares, fetches and installs.

#include <cstdint>
#include <string>

namespace QX {

struct NUpdateDataItem {
    std::string Part;
    std::string Path;
    std::string Key;  // MD5 of the file: 32 lower-case hexadecimal digits
    std::int32_t Size = 0;
    std::string Ver;
};

}  // namespace QX
