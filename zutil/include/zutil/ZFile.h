#pragma once
// Whole-file reads and writes, and file listings. Static functions on paths: any thread, as long
// as no two threads write one file at once.
//
// Every write replaces its file whole: the bytes go to a new temporary file in the target's
// folder (".<name>.tmp-<pid>-<n>"), which is closed (a failed close is a failed write) and then
// renamed over the target. A process that dies at any point, killed, crashed or stopped by the
// system, leaves the old file or the whole new one, never a torn one. That is what the content
// update needs to go on after such a stop: it checks what lies in its download folder by size
// and MD5, installs again what is not yet recorded, and writes its version list last.
//
// No fsync. The writes do not flush the file to disk before the rename, so a power cut (not a
// process death) may lose a new file or leave it empty. Making a whole update survive a power
// cut would take a sync of every installed file and of their folders before the list is
// written (milliseconds per file on flash, seconds for an update of a thousand files); one
// synced list over unsynced files would not give it. The engine's own writer makes the same
// choice.

#include <optional>
#include <string>
#include <vector>

#include "zutil/Bytes.h"

namespace QX {

class ZFile final {
public:
    ZFile() = delete;

    // The whole file, or nothing when it is missing, not a regular file (opened without waiting
    // for a pipe's writer) or cannot be read.
    static std::optional<Bytes> GetFileBytes(const std::string& path);

    // Writes bs as the whole file, creating or replacing it as said above, and creates a missing
    // parent folder. Throws IOError on failure (and leaves no temporary file behind).
    static void CreateFile(BytesView bs, const std::string& fullPath);

    // Copies the regular file src to dst, creating or replacing dst as said above and creating a
    // missing parent folder; the bytes move in the kernel where it can (no buffer of the file's
    // size). Throws IOError on failure (and leaves no temporary file behind).
    static void CopyFile(const std::string& src, const std::string& dst);

    // Every regular file below dirPath, subfolders included (symbolic links to folders are
    // not followed), sorted. Each name is dirPath with "\" turned into "/" and a final "/",
    // then the relative path with "/". That normalised form is also the folder that is read.
    // A missing folder (or an empty dirPath, or a file) gives an empty list, and so does a folder
    // without files; subfolders that may not be read are skipped. Any other failure while
    // walking throws IOError rather than give a partial list.
    static std::vector<std::string> GetAllFiles(const std::string& dirPath);
};

}  // namespace QX
