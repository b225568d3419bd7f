#pragma once
// Making folders with their parents. A static function on paths: any thread.

// clang-format off


#include <string>

#include "zutil/Bytes.h"  // IOError

namespace QX {

// clang-format on

class ZDirectory final {
public:
    ZDirectory() = delete;

    // Creates the folder path (isFile false) or the folder that will hold the file path
    // (isFile true), with every missing parent. Nothing happens when it exists already.
    // Throws IOError when the folder cannot be made (e.g. a file stands in the way).
    static void CreateDir(const std::string& path, bool isFile);
};

}  // namespace QX
