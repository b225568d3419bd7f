#pragma once
// A folder of the file system as game code sees it: its names (full paths with "/"
// separators), creation, removal, moves and renames in place, walks of its tree by depth and
// filter, and the copy of its tree.
//
// Walks take a folder's entries in the order the file system lists them (unsorted), depth
// first: a file is appended when met, a sub-folder's results where the sub-folder is met. A
// root that is not an existing folder gives an empty list. Symbolic links to folders are
// neither listed nor entered by the walks and the tree copy (a link loop cannot hang them);
// links to files are files.
//
// File-system errors come as Tarvex::IOError with the system's reason, except where a member
// says otherwise; bad arguments as ArgumentError. No state is shared between objects or calls: any number of
// walks and copies may run at once on different threads, each object used by one at a time.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Tarvex::IO {

class OFile;

// The predicate of the filtered walks and copies; it is given each entry met.
using EntryFilter = std::function<bool(const std::filesystem::directory_entry&)>;

class ODirectory {
public:
    // From a path, kept as given; an empty path is an argument error.
    explicit ODirectory(std::filesystem::path dir);
    explicit ODirectory(const std::string& path) : ODirectory(std::filesystem::path(path)) {}
    explicit ODirectory(const char* path) : ODirectory(std::filesystem::path(path ? path : "")) {}
    // For the full path of any file-system entry.
    explicit ODirectory(const std::filesystem::directory_entry& entry) : ODirectory(entry.path()) {}

    std::string Name() const;
    bool Exists() const;
    // The parent folder; nothing for a root.
    std::optional<ODirectory> Parent() const;
    ODirectory Root() const;
    // The absolute path with every backslash turned into "/".
    std::string FullName() const;

    // Creates the folder with its missing parents.
    void Create() const;
    ODirectory CreateSubdirectory(const std::string& path) const;
    // Removes the folder; without `recursive` it must be empty.
    void Delete() const { Delete(false); }
    void Delete(bool recursive) const;
    // Moves the folder; the object then stands for the new place.
    void MoveTo(const std::string& destDirName);
    // Renames the folder in place (its full name up to the last occurrence of its name, then
    // newDirName); false when it does not exist or the move fails.
    bool ReName(const std::string& newDirName);

    // The walks rooted at this folder. layerCount 1 (or below) reaches the folder's own
    // entries, n reaches n levels; the filter is asked about files only.
    std::vector<OFile> GetAllFiles() const;
    std::vector<OFile> GetAllFiles(std::int32_t layerCount) const;
    std::vector<OFile> GetAllFiles(const EntryFilter& func) const;
    std::vector<OFile> GetAllFiles(std::int32_t layerCount, const EntryFilter& func) const;
    // Folders in pre-order: a folder, then everything below it, then the next.
    std::vector<ODirectory> GetAllDirectories() const;
    std::vector<ODirectory> GetAllDirectories(std::int32_t layerCount) const;

    // Copies the tree into targetDir: the target folder is created first, every entry keeps its
    // place under it, files are never overwritten (an existing target file fails the copy,
    // what was copied stays). With a filter, a refused entry is skipped, a folder with all it
    // holds. A target inside the source is an argument error. A missing source copies nothing.
    void CopyTo(const std::string& targetDir) const;
    void CopyTo(const std::string& targetDir, const EntryFilter& func) const;

    // The path as it was given.
    std::string ToString() const { return _dir.string(); }

    static void CreateDir(const std::string& fullName);
    static void Delete(const std::string& fullName) { Delete(fullName, false); }
    static void Delete(const char* fullName) { Delete(std::string(fullName ? fullName : ""), false); }
    static void Delete(const std::string& fullName, bool recursive);
    static bool ExistsPath(const std::string& path);
    // Delete every file that the matching file walk lists; folders stay.
    static void DeleteFiles(const std::string& fullName);
    static void DeleteFiles(const std::string& fullName, std::int32_t layerCount);
    static void DeleteFiles(const std::string& fullName, const EntryFilter& func);
    static std::vector<OFile> GetAllFiles(const std::string& fullPath);
    static std::vector<OFile> GetAllFiles(const std::string& fullPath, std::int32_t layerCount);
    static std::vector<OFile> GetAllFiles(const std::string& fullPath, const EntryFilter& func);
    static std::vector<OFile> GetAllFiles(const std::string& fullPath, std::int32_t layerCount,
                                          const EntryFilter& func);
    static std::vector<ODirectory> GetAllDirectories(const std::string& fullName);
    static std::vector<ODirectory> GetAllDirectories(const std::string& fullName, std::int32_t layerCount);
    static void CopyTo(const std::string& sourceDir, const std::string& targetDir);
    static void CopyTo(const std::string& sourceDir, const std::string& targetDir, const EntryFilter& func);

    std::filesystem::path _dir;  // the folder, as given

private:
    // The walks; an empty filter accepts every file.
    static void LoopChildFile(const std::filesystem::path& dirPath, std::int32_t layerCount, const EntryFilter& func,
                              std::vector<OFile>& out);
    static void LoopChildDir(const std::filesystem::path& dirPath, std::int32_t layerCount,
                             std::vector<ODirectory>& out);
    static std::vector<OFile> LoopChildFile(const std::filesystem::path& dirPath, std::int32_t layerCount,
                                            const EntryFilter& func);
    static std::vector<ODirectory> LoopChildDir(const std::filesystem::path& dirPath, std::int32_t layerCount);
    static void CopyTree(const std::filesystem::path& source, const std::filesystem::path& target,
                         const EntryFilter& func);
    // The path with every "/" as the system's separator and a separator at its end.
    static std::string FixToSysPath(const std::string& path);
};

}  // namespace Tarvex::IO
