#pragma once
// Replacing a whole file safely: the new contents go to a temporary file in the folder of the
// file, which then takes the file's place in one rename, so a crash leaves the old file or the
// new one and never a mix. Any thread; saves of one file from several places race as renames
// do (the last one wins).

#include <filesystem>
#include <string_view>

namespace Tarvex::IO::detail {

// Replaces the file that `path` names by one holding `contents`.
//
//   - A symbolic link is followed (through chains of links) to the file it names, which is the
//     one replaced; the link stays. A path that is not there yet is made, with the mode that
//     new files get (0666 less the process's umask).
//   - An existing file keeps its permission bits (and, where the process may set them, its
//     owner and group). A read-only file (no write bit at all) or one the process may not
//     write is refused with the IOError that writing it in place gives ("cannot create the
//     file"), and stays as it was; so is anything that is no regular file.
//   - The temporary file has a short name of its own (".~", eight hexadecimal digits of the
//     file's name, ".", twelve random letters and digits, ".tmp"), so any valid file name can
//     be replaced; it is created exclusively, never through a link planted under its name,
//     and removed when the replacement fails.
//   - The temporary file is locked while it is written. Before it writes, a replacement
//     removes the temporary files of the same file that no live replacement holds locked
//     (left by a process killed halfway), when they hold data or were last changed a minute
//     ago or more (an empty one may belong to a replacement that has not locked it yet).
//
// Failures are IOErrors naming `path`.
void ReplaceFile(const std::filesystem::path& path, std::string_view contents);

}  // namespace Tarvex::IO::detail
