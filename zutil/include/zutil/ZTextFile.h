#pragma once
// Writing a text file whole. A static function on paths: any thread, as long as no two threads
// write one file at once.

// clang-format off


#include <string>
#include <string_view>

#include "zutil/Bytes.h"  // IOError

namespace QX {

// clang-format on

class ZTextFile final {
public:
    ZTextFile() = delete;

    // Writes msg (UTF-8, no byte-order mark) as the whole file, like ZFile::CreateFile.
    static void Write(const std::string& filePath, std::string_view msg);
};

}  // namespace QX
