#include "zutil/ZDirectory.h"

#include <filesystem>
#include <system_error>

#include "zutil/Bytes.h"

namespace fs = std::filesystem;

namespace QX {

void ZDirectory::CreateDir(const std::string& path, bool isFile) {
    fs::path dir = isFile ? fs::path(path).parent_path() : fs::path(path);
    if (dir.empty()) return;  // a bare file name: its folder is the working folder
    std::error_code ec;
    fs::create_directories(dir, ec);
    // clang-format off
    if (std::error_code probe; fs::is_directory(dir, probe)) return;  // made now, or by someone else
    throw IOError("cannot create folder '" + dir.string() + "': " +
                  (ec ? ec.message() : std::string("a file stands in the way")));
    // clang-format on
}

}  // namespace QX
