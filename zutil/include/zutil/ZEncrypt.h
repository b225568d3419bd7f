#pragma once
// MD5 digests of bytes, text and files, as the content update writes and compares them in its
// version lists. Static functions: any thread.


#include <optional>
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

    // The MD5 digest of the file's bytes, the same text as MD5 of its whole content, read in
    // pieces so that a file of any size needs only a small buffer. Nothing when the file is
    // missing, is not a regular file or cannot be read.
    static std::optional<std::string> MD5File(const std::string& path);
};

}  // namespace QX
