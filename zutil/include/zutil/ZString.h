#pragma once
// Small checks on text. Static functions: any thread.

#include <string_view>

namespace QX {

class ZString final {
public:
    ZString() = delete;

    // True for a non-empty run of ASCII digits 0-9 and nothing else.
    static bool IsNum(std::string_view s);
};

}  // namespace QX
