#pragma once
// Reading bundle files, shared by AssetBundle and WebRequest. Plain data: any thread.

#include <optional>
#include <string>

#include "engine/bundles/BundleFormat.h"

namespace Engine::detail {

// The bundle in a file, its pictures and sounds decoded; none with the reason in *error, also
// for what is not a regular file (a device or a pipe is never opened).
std::optional<BundleContents> ReadBundleFile(const std::string& path, std::string* error);
// The file-system path of a path or file URL; throws std::invalid_argument for an empty text
// or another kind of URL.
std::string BundlePath(const std::string& pathOrFileUrl);
// The last segment of a "/"-separated path.
std::string FileName(const std::string& path);

}  // namespace Engine::detail
