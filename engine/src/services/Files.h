#pragma once
// Whole-file reads and the one writer of the engine's own files (bundle files, the bundle
// download cache). Plain functions on paths, for any thread; of two writers that replace one
// file at once, the one that renames last wins, and the file is whole either way.
//
// Replacing a file, through the utility library's replacement (zutil/detail/Replacement.h). The
// new bytes go to a fresh temporary file in the target's folder, which is closed (a failed close
// is a failed write) and then renamed over the target. A process that
// dies at any point, killed or crashed, leaves the old file or the whole new one, never a torn
// one; at worst an orphan temporary file (".<name>.tmp-<pid>-<n>") stays beside it.
//
// No fsync. The writer does not flush the file to disk before the rename, so a power cut (not a
// process death) may lose a new file or leave it empty. What the engine writes can be made
// again (a bundle from its sources, a cache entry by the next download), and a sync costs
// milliseconds per file on flash. Zutil's ZFile makes the same choice for the content update
// (see zutil/ZFile.h for why).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Engine::detail {

// The whole regular file, opened without waiting for a pipe's writer; none with the reason in
// *error (also for a folder, a pipe or a device).
std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::string& path, std::string* error);

// Writes `bytes` as the whole file `target`, creating or replacing it as said above (its folder
// must exist). Throws std::system_error, and leaves no temporary file behind then.
void ReplaceFile(const std::filesystem::path& target, std::span<const std::uint8_t> bytes);

// Makes a new empty file "<prefix>XXXXXX" (readable by this user only) in the folder for a writer that fills it itself (the
// HTTP client's downloads) and gives its path. Throws std::system_error.
std::string MakeTempFile(const std::filesystem::path& folder, const std::string& prefix);

// Puts a closed, finished file in place of `target` by renaming it (same folder or at least
// the same file system); removes the file when that fails. Throws std::system_error.
void MoveIntoPlace(const std::string& file, const std::filesystem::path& target);

// Removes a file, if there is one; errors are ignored. Nothing for an empty path.
void RemoveQuietly(const std::string& path);

}  // namespace Engine::detail
