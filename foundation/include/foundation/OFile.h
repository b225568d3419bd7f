#pragma once
// A file of the file system as game code sees it: its names (full path with "/" separators),
// size, times and read-only flag, streams on it, copies, moves and renames in place that make
// the destination's folder first, comparison by size, time and MD5, its bytes whole, and
// writes that make the file's folder first.
//
// File-system errors come as Tarvex::IOError with the system's reason, except in ReName
// (false); bad arguments as ArgumentError. The system has no share modes: the share
// argument of Open is accepted and another open of the same file is never refused.
//
// No state is shared: each object is used by one thread at a time. GetTextureRaw makes an
// engine object and is for the main thread only.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "foundation/OByte.h"
#include "foundation/ODirectory.h"

namespace Engine {
class Texture2D;
}

namespace Tarvex::IO {

// How Open finds or makes the file.
enum class FileMode {
    CreateNew = 1,     // a new file; an existing one is an error
    Create = 2,        // a new file, or the existing one emptied
    Open = 3,          // an existing file
    OpenOrCreate = 4,  // the existing file, or a new one
    Truncate = 5,      // an existing file, emptied
    Append = 6,        // the existing file or a new one, positioned at its end; write access only
};
enum class FileAccess { Read = 1, Write = 2, ReadWrite = 3 };
enum class FileShare { None = 0, Read = 1, Write = 2, ReadWrite = 3, Delete = 4 };

class OFile {
public:
    // From a path, kept as given; an empty path is an argument error.
    explicit OFile(std::filesystem::path file);
    explicit OFile(const std::string& path) : OFile(std::filesystem::path(path)) {}
    explicit OFile(const char* path) : OFile(std::filesystem::path(path ? path : "")) {}
    // For the full path of any file-system entry.
    explicit OFile(const std::filesystem::directory_entry& entry) : OFile(entry.path()) {}

    std::uintmax_t Length() const;
    // True when nobody may write the file (no write permission bit is set); setting it removes
    // every write bit, clearing it gives the owner write permission.
    bool IsReadOnly() const;
    void IsReadOnly(bool readOnly) const;
    std::string Name() const;
    // The name from its last "." on, dot included, or "".
    std::string Extension() const;
    bool Exists() const;  // a folder is no file
    std::string DirectoryName() const;
    std::filesystem::file_time_type LastWriteTimeUtc() const;
    void LastWriteTimeUtc(std::filesystem::file_time_type time) const;
    ODirectory Directory() const;
    std::string FullName() const;
    // Name without its trailing extension (my.txtfile.txt gives my.txtfile); a name without an
    // extension is returned whole.
    std::string NameNoExtension() const;

    // clang-format off
    std::ofstream AppendText() const;  // text writer appending at the end, creating the file
    std::fstream Create() const;       // read-write stream on a new or emptied file
    std::ofstream CreateText() const;  // text writer on a new or emptied file
    std::fstream Open(FileMode mode) const { return Open(mode, mode == FileMode::Append ? FileAccess::Write : FileAccess::ReadWrite); }
    std::fstream Open(FileMode mode, FileAccess access) const { return Open(mode, access, FileShare::None); }
    std::fstream Open(FileMode mode, FileAccess access, FileShare share) const;
    // clang-format on
    std::ifstream OpenRead() const;   // binary read stream
    std::ifstream OpenText() const;   // text reader
    std::ofstream OpenWrite() const;  // write stream at the start of an existing or new file, not emptied
    void Delete() const;

    // Creates the folder that holds the file, with its missing parents.
    void CreateDir() const;
    // Create the destination's folder, copy (without overwrite an existing destination fails),
    // and return the destination.
    OFile CopyTo(const std::string& destFileName) const { return CopyTo(destFileName, false); }
    OFile CopyTo(const std::string& destFileName, bool overwrite) const;
    // Create the destination's folder and move there (an existing destination fails); the
    // object then stands for the new place.
    void MoveTo(const std::string& destFileName);
    // Renames in place keeping the extension (x/a.txt with b gives x/b.txt); false when the
    // file does not exist or the move fails.
    bool ReName(const std::string& newFileName);
    // False unless both files exist with equal length and last write time; then true, or with
    // useMd5 true exactly when their MD5 digests are equal.
    bool IsSameFile(const std::string& p, bool useMd5) const;
    // The MD5 of the contents as 32 lowercase hexadecimal digits; any failure is an IOError
    // whose message is "文件MD5获取失败：" and the reason.
    std::string MD5Hash() const;
    // The whole contents. Both refuse what is no regular file (a folder, a named pipe, a
    // device such as /dev/zero) with an IOError rather than block or read without end.
    std::vector<std::uint8_t> GetFileBytes() const;
    Collections::OByte GetOByte() const { return Collections::OByte(GetFileBytes()); }
    // CreateDir(), then create or empty the file and write all of b.
    void Write(std::span<const std::uint8_t> b) const;
    // A new 1 x 1 texture of the engine's default format (RGBA8) whose pixel is the file's
    // first four bytes, as raw data (no image decoding); a file of fewer bytes is an argument
    // error, further bytes are not used. Main thread only.
    Engine::Ref<Engine::Texture2D> GetTextureRaw() const;

    // The path as it was given.
    std::string ToString() const { return _file.string(); }

    static std::vector<OFile> GetAllFiles(const std::string& fullPath) { return ODirectory::GetAllFiles(fullPath); }
    static std::vector<OFile> GetAllFiles(const std::string& fullPath, std::int32_t layerCount) {
        return ODirectory::GetAllFiles(fullPath, layerCount);
    }
    static std::vector<OFile> GetAllFiles(const std::string& fullPath, const EntryFilter& func) {
        return ODirectory::GetAllFiles(fullPath, func);
    }
    static std::vector<OFile> GetAllFiles(const std::string& fullPath, std::int32_t layerCount,
                                          const EntryFilter& func) {
        return ODirectory::GetAllFiles(fullPath, layerCount, func);
    }
    static void Create(const std::string& fullPath, std::span<const std::uint8_t> b) { OFile(fullPath).Write(b); }
    // Creates the folder that holds the file at fullPath.
    static void CreateDir(const std::string& fullPath) { OFile(fullPath).CreateDir(); }
    // Removes the file when one exists there.
    static void Delete(const std::string& fullPath);
    static bool ExistsPath(const std::string& path);
    // ExistsPath and Delete of a path under the application's data folder (see GetFullPath).
    static bool ExistsPath_App(const std::string& path) { return ExistsPath(GetFullPath(path)); }
    static void Delete_App(const std::string& path) { Delete(GetFullPath(path)); }

private:
    // A path holding ":" is returned unchanged. Any other path must begin with "Assets"
    // followed by a separator or its end: that word is replaced by the application's data
    // folder and backslashes become "/". Other paths, and paths whose ".." would climb out of
    // the data folder, are argument errors.
    static std::string GetFullPath(const std::string& path);

    std::filesystem::path _file;  // the file, as given
};

}  // namespace Tarvex::IO
