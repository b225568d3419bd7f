#pragma once

#include <string>
#include <string_view>

#include "zutil/Bytes.h"

namespace QX {

class ZEncrypt final {
public:
    ZEncrypt() = delete;

    // The MD5 digest as 32 lower-case hexadecimal digits.
    static std::string MD5(BytesView data);
    static std::string MD5(std::string_view text);
};

}  // namespace QX
