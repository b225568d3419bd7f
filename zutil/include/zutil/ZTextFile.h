#pragma once

#include <string>
#include <string_view>

#include "zutil/Bytes.h"  // IOError

namespace QX {

class ZTextFile final {
public:
    ZTextFile() = delete;

    // Writes msg (UTF-8, no byte-order mark) as the whole file, like ZFile::CreateFile.
    static void Write(const std::string& filePath, std::string_view msg);
};

}  // namespace QX
