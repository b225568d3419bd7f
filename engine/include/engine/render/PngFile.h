#pragma once
// Writes a picture to a PNG file (through libpng). Any thread.

#include <filesystem>
#include <string>

#include "engine/assets/Codecs.h"

namespace Engine {

// Writes `image` as a PNG file at `path`, replacing what is there. False, with the reason in
// *error when given, when the picture is empty or the file cannot be written.
bool WritePng(const Image& image, const std::filesystem::path& path, std::string* error = nullptr);

}  // namespace Engine
