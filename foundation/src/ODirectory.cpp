/*
 * Wraps one folder path and carries out queries, creation, listing, moving, copying and removal
 * through std::filesystem. The listing overloads end in LoopChildFile or LoopChildDir, whose
 * recursive forms append to one shared result vector; the copying overloads end in CopyTree. The
 * tree walks run inside detail::Guard, while the existence checks take an error_code and answer
 * false on failure. The stored path _dir may name a folder that does not exist yet, and MoveTo is
 * the method here that reassigns it.
 */
#include "foundation/ODirectory.h"

#include <algorithm>
#include <cerrno>
#include <limits>

#include "FileSystem.h"
#include "foundation/OFile.h"

namespace fs = std::filesystem;

namespace Tarvex::IO {
namespace {

// The walks subtract one per level and stop descending below 2, so starting from the largest value
// amounts to no depth limit.
constexpr std::int32_t kEveryLayer = std::numeric_limits<std::int32_t>::max();

}  // namespace

ODirectory::ODirectory(fs::path dir) : _dir(std::move(dir)) {
    if (_dir.empty()) throw ArgumentError("ODirectory: the path is empty");
}

std::string ODirectory::Name() const { return detail::NameOf(detail::Full(_dir)); }

bool ODirectory::Exists() const {
    std::error_code ec;
    // The error_code overload makes a failed lookup read as false instead of throwing.
    // is_directory follows links, so a link to a folder counts as one.
    return fs::is_directory(_dir, ec);
}

std::optional<ODirectory> ODirectory::Parent() const {
    const fs::path full = detail::Full(_dir);
    // The parent path of a root is that root itself, so without this test a caller climbing from
    // parent to parent would never reach an end. From /a/b the steps are /a, then /, then nullopt.
    if (full == full.root_path()) return std::nullopt;
    return ODirectory(full.parent_path());
}

ODirectory ODirectory::Root() const { return ODirectory(detail::Full(_dir).root_path()); }

std::string ODirectory::FullName() const { return detail::Slashed(detail::Full(_dir).string()); }

void ODirectory::Create() const {
    // Missing parent folders are made too, and a folder that already exists is not an error.
    detail::Guard([&] { fs::create_directories(_dir); });
}

ODirectory ODirectory::CreateSubdirectory(const std::string& path) const {
    // Joining with operator/ drops the left side when the right side is absolute, so path has to
    // be relative to land below this folder. A nested value such as x/y makes both levels.
    ODirectory sub(detail::Full(_dir) / path);
    sub.Create();
    return sub;
}

void ODirectory::Delete(bool recursive) const { Delete(_dir.string(), recursive); }

void ODirectory::MoveTo(const std::string& destDirName) {
    if (!Exists()) detail::ThrowErrno("cannot move the folder", _dir, ENOENT);
    // On POSIX, rename can silently replace an empty folder, so a taken destination is refused
    // beforehand. symlink_status does not follow links, which makes even a dangling link count as
    // taken.
    if (fs::exists(fs::symlink_status(destDirName)))
        detail::ThrowErrno("cannot move the folder to", destDirName, EEXIST);
    detail::Guard([&] { fs::rename(_dir, destDirName); });
    // Reassigned after the rename has succeeded, so a throw above leaves the object on the old
    // folder.
    _dir = destDirName;
}

bool ODirectory::ReName(const std::string& newDirName) {
    if (!Exists()) return false;
    try {
        const std::string full = FullName();
        // Searching from the end matters when a parent shares the name: for /a/b/b and new name c,
        // rfind cuts before the last b and gives /a/b/c. MoveTo then applies its own checks, and
        // what it throws comes back as false.
        MoveTo(full.substr(0, full.rfind(Name())) + newDirName);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::vector<OFile> ODirectory::GetAllFiles() const { return LoopChildFile(detail::Full(_dir), kEveryLayer, {}); }
std::vector<OFile> ODirectory::GetAllFiles(std::int32_t layerCount) const {
    return LoopChildFile(detail::Full(_dir), layerCount, {});
}
std::vector<OFile> ODirectory::GetAllFiles(const EntryFilter& func) const {
    return LoopChildFile(detail::Full(_dir), kEveryLayer, func);
}
std::vector<OFile> ODirectory::GetAllFiles(std::int32_t layerCount, const EntryFilter& func) const {
    return LoopChildFile(detail::Full(_dir), layerCount, func);
}
std::vector<ODirectory> ODirectory::GetAllDirectories() const { return LoopChildDir(detail::Full(_dir), kEveryLayer); }
std::vector<ODirectory> ODirectory::GetAllDirectories(std::int32_t layerCount) const {
    return LoopChildDir(detail::Full(_dir), layerCount);
}

// The static overloads pass the path on without detail::Full, so a relative fullPath yields
// entries whose paths are relative as well.
std::vector<OFile> ODirectory::GetAllFiles(const std::string& fullPath) {
    return LoopChildFile(fullPath, kEveryLayer, {});
}
std::vector<OFile> ODirectory::GetAllFiles(const std::string& fullPath, std::int32_t layerCount) {
    return LoopChildFile(fullPath, layerCount, {});
}
std::vector<OFile> ODirectory::GetAllFiles(const std::string& fullPath, const EntryFilter& func) {
    return LoopChildFile(fullPath, kEveryLayer, func);
}
std::vector<OFile> ODirectory::GetAllFiles(const std::string& fullPath, std::int32_t layerCount,
                                           const EntryFilter& func) {
    return LoopChildFile(fullPath, layerCount, func);
}
std::vector<ODirectory> ODirectory::GetAllDirectories(const std::string& fullName) {
    return LoopChildDir(fullName, kEveryLayer);
}
std::vector<ODirectory> ODirectory::GetAllDirectories(const std::string& fullName, std::int32_t layerCount) {
    return LoopChildDir(fullName, layerCount);
}

std::vector<OFile> ODirectory::LoopChildFile(const fs::path& dirPath, std::int32_t layerCount,
                                             const EntryFilter& func) {
    std::vector<OFile> out;
    std::error_code ec;
    // A path that is absent or not a folder gives an empty list, not an error; a failure during
    // the walk itself goes through Guard.
    if (fs::is_directory(dirPath, ec)) detail::Guard([&] { LoopChildFile(dirPath, layerCount, func, out); });
    return out;
}

void ODirectory::LoopChildFile(const fs::path& dirPath, std::int32_t layerCount, const EntryFilter& func,
                               std::vector<OFile>& out) {
    for (const auto& entry : fs::directory_iterator(dirPath)) {
        switch (detail::KindOf(entry)) {
            case detail::EntryKind::Folder:
                // layerCount includes the current level: 1 lists the files directly in dirPath, 2
                // adds those of its subfolders, and 3 descends as 3, 2, 1. Zero and negative
                // values act like 1, because the first level is read without testing the count.
                if (layerCount >= 2) LoopChildFile(entry.path(), layerCount - 1, func, out);
                break;
            case detail::EntryKind::File:
                // An empty filter accepts every file. The filter is not asked about folders, so it
                // cannot keep the walk out of one.
                if (!func || func(entry)) out.emplace_back(entry);
                break;
            // Links to folders are neither listed nor followed; a link pointing back at an
            // ancestor would otherwise send the recursion round in circles.
            case detail::EntryKind::LinkToFolder: break;
        }
    }
}

std::vector<ODirectory> ODirectory::LoopChildDir(const fs::path& dirPath, std::int32_t layerCount) {
    std::vector<ODirectory> out;
    std::error_code ec;
    if (fs::is_directory(dirPath, ec)) detail::Guard([&] { LoopChildDir(dirPath, layerCount, out); });
    return out;
}

void ODirectory::LoopChildDir(const fs::path& dirPath, std::int32_t layerCount, std::vector<ODirectory>& out) {
    for (const auto& entry : fs::directory_iterator(dirPath)) {
        if (detail::KindOf(entry) != detail::EntryKind::Folder) continue;
        // A folder is appended before its own subfolders, so a parent precedes its descendants in
        // the result. The order among siblings is whatever the directory iterator delivers.
        out.emplace_back(entry);
        if (layerCount >= 2) LoopChildDir(entry.path(), layerCount - 1, out);
    }
}

void ODirectory::CopyTo(const std::string& targetDir) const { CopyTo(_dir.string(), targetDir, {}); }
void ODirectory::CopyTo(const std::string& targetDir, const EntryFilter& func) const {
    CopyTo(_dir.string(), targetDir, func);
}
void ODirectory::CopyTo(const std::string& sourceDir, const std::string& targetDir) {
    CopyTo(sourceDir, targetDir, {});
}

void ODirectory::CopyTo(const std::string& sourceDir, const std::string& targetDir, const EntryFilter& func) {
    std::error_code ec;
    // A missing source ends the call quietly, before any target folder is made.
    if (!fs::is_directory(sourceDir, ec)) return;
    const fs::path source = FixToSysPath(sourceDir);
    const fs::path target = FixToSysPath(targetDir);
    // A target inside the source would be copied into itself for ever.
    detail::Guard([&] {
        const fs::path realSource = fs::canonical(source);
        // The target may not exist yet, which canonical would reject; weakly_canonical resolves
        // the part that exists. Resolving links on both sides also catches a target that reaches
        // the source through a link.
        const fs::path realTarget = fs::weakly_canonical(target);
        // The comparison goes by path component, not by character. With source /a/b, target /a/b/c
        // uses up the source and is refused, as is /a/b itself, while /a/bc differs at the second
        // name and passes.
        auto inside = std::mismatch(realSource.begin(), realSource.end(), realTarget.begin(), realTarget.end());
        if (inside.first == realSource.end())
            throw ArgumentError("ODirectory.CopyTo: the target " + targetDir + " lies inside the source " + sourceDir);
        CopyTree(source, target, func);
    });
}

// The target folder is made before anything is copied into it, so files directly in the
// source folder have a place to go.
void ODirectory::CopyTree(const fs::path& source, const fs::path& target, const EntryFilter& func) {
    fs::create_directories(target);
    for (const auto& entry : fs::directory_iterator(source)) {
        const detail::EntryKind kind = detail::KindOf(entry);
        if (kind == detail::EntryKind::LinkToFolder) continue;
        // Unlike in the file listing, the filter sees folders too, and rejecting one leaves out
        // its whole subtree. A filter that picks files by extension must therefore also accept the
        // folders leading to them.
        if (func && !func(entry)) continue;
        const fs::path dest = target / entry.path().filename();
        if (kind == detail::EntryKind::Folder) {
            CopyTree(entry.path(), dest, func);
        } else {
            // With copy_options::none an existing destination file is an error, so the copy stops
            // there and what was copied earlier stays.
            fs::copy_file(entry.path(), dest, fs::copy_options::none);
        }
    }
}

std::string ODirectory::FixToSysPath(const std::string& path) {
    std::string fixed = path;
    const char sep = static_cast<char>(fs::path::preferred_separator);
    std::replace(fixed.begin(), fixed.end(), '/', sep);
    // The separator is added just when absent: a/b becomes a/b/, and a/b/ stays as it is.
    if (fixed.empty() || fixed.back() != sep) fixed.push_back(sep);
    return fixed;
}

void ODirectory::CreateDir(const std::string& fullName) {
    detail::Guard([&] { fs::create_directories(fullName); });
}

void ODirectory::Delete(const std::string& fullName, bool recursive) {
    std::error_code ec;
    // The link itself is examined, so a link to a folder is reported as ENOTDIR and neither it nor
    // its target is removed.
    const auto status = fs::symlink_status(fullName, ec);
    if (!fs::is_directory(status))
        detail::ThrowErrno("cannot remove the folder", fullName, fs::exists(status) ? ENOTDIR : ENOENT);
    // Without recursive, remove succeeds on an empty folder and fails on one that still has
    // entries.
    detail::Guard([&] { recursive ? fs::remove_all(fullName) : fs::remove(fullName); });
}

bool ODirectory::ExistsPath(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

void ODirectory::DeleteFiles(const std::string& fullName) {
    // The list is complete before the first removal, so deleting does not disturb a running
    // directory walk. Folders stay, and a throw midway leaves the remaining files in place.
    for (const OFile& f : GetAllFiles(fullName)) f.Delete();
}
void ODirectory::DeleteFiles(const std::string& fullName, std::int32_t layerCount) {
    for (const OFile& f : GetAllFiles(fullName, layerCount)) f.Delete();
}
void ODirectory::DeleteFiles(const std::string& fullName, const EntryFilter& func) {
    for (const OFile& f : GetAllFiles(fullName, func)) f.Delete();
}

}  // namespace Tarvex::IO
