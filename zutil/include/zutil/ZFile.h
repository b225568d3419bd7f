#pragma once
// Whole-file reads and writes, and file listings.

#include <optional>
#include <string>
#include <vector>

#include "zutil/Bytes.h"

namespace QX {

class ZFile final {
public:
    ZFile() = delete;

    // The whole file, or nothing when it is missing, not a regular file or cannot be read.
    static std::optional<Bytes> GetFileBytes(const std::string& path);

    // Writes bs as the whole file, creating or replacing it, and creates a missing parent
    // folder. The bytes go to a temporary file in the same folder, are flushed to disk and
    // renamed into place, so the file is either the old or the new one, never a torn one.
    // Throws IOError on failure (and leaves no temporary file behind).
    static void CreateFile(BytesView bs, const std::string& fullPath);

    // Copies the regular file src to dst, creating or replacing dst and creating a missing
    // parent folder. Like CreateFile, the copy goes to a temporary file in dst's folder that is
    // renamed into place, so dst is either the old or the whole new file; the bytes move in the
    // kernel where it can (no buffer of the file's size). Unlike CreateFile it does not flush the
    // copy to disk: a process that dies never leaves a torn dst, a power cut may. Throws IOError
    // on failure (and leaves no temporary file behind).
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
