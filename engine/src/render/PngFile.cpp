/*
 * Encodes a picture in memory and writes it to a file, returning false and, if asked, a reason on
 * failure. The file is opened only after encoding has succeeded, so an empty picture leaves an
 * existing file untouched.
 */
#include "engine/render/PngFile.h"

#include <fstream>

namespace Engine {

bool WritePng(const Image& image, const std::filesystem::path& path, std::string* error) {
    auto fail = [&](std::string reason) {
        if (error) *error = std::move(reason);
        return false;
    };
    if (image.width <= 0 || image.height <= 0) return fail("WritePng: the picture is empty");
    const std::vector<std::uint8_t> png = EncodePng(image);
    if (png.empty()) return fail("WritePng: the picture cannot be encoded");
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    // A failed open or write leaves the stream in its failed state, so this one test covers them
    // as well.
    if (!out.flush()) return fail("WritePng: cannot write " + path.string());
    return true;
}

}  // namespace Engine
