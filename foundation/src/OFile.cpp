/*
 * Wraps one file path and offers attribute queries, stream opening, copying, moving, hashing and
 * whole-file byte access. Streams are returned through Opened, which reports a failed open as an
 * error. Open and OpenWrite first let a short-lived descriptor create or empty the file, then
 * attach a stream to it. Write, CopyTo and MoveTo make the destination folder themselves, whereas
 * the stream openers need it to exist. MoveTo, which ReName also uses, reassigns the stored path
 * once the file has moved.
 */
#include "foundation/OFile.h"

#include <optional>
#include <utility>

#include "FileSystem.h"
#include "engine/assets/Assets.h"
#include "engine/core/Application.h"
#include "zutil/ZEncrypt.h"

namespace fs = std::filesystem;

namespace Tarvex::IO {
namespace {

// A standard stream records a failed open in its state instead of throwing by default, so the
// check is made here once for the openers below. Streams cannot be copied; the caller's temporary
// moves in and moves out again.
template <class Stream>
Stream Opened(Stream stream, const fs::path& path, const char* what) {
    if (!stream.is_open()) detail::ThrowErrno(what, path);
    return stream;
}

}  // namespace

OFile::OFile(fs::path file) : _file(std::move(file)) {
    if (_file.empty()) throw ArgumentError("OFile: the path is empty");
}

std::uintmax_t OFile::Length() const {
    return detail::Guard([&] { return fs::file_size(_file); });
}

bool OFile::IsReadOnly() const {
    constexpr auto write = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    // Read-only means that none of the three write bits is set: mode 0444 qualifies, 0464 does
    // not, because the group may write. Whether the current user could write is not asked.
    return detail::Guard([&] { return (fs::status(_file).permissions() & write) == fs::perms::none; });
}

void OFile::IsReadOnly(bool readOnly) const {
    constexpr auto write = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    detail::Guard([&] {
        if (readOnly) {
            fs::permissions(_file, write, fs::perm_options::remove);
        } else {
            // Setting read-only clears three bits but undoing it restores just the owner's, so a
            // round trip can narrow the mode: 0664 becomes 0444, then 0644.
            fs::permissions(_file, fs::perms::owner_write, fs::perm_options::add);
        }
    });
}

std::string OFile::Name() const { return detail::NameOf(detail::Full(_file)); }

std::string OFile::Extension() const {
    const std::string name = Name();
    const auto dot = name.rfind('.');
    // The last dot counts and is part of the result: a.tar.gz gives .gz. A name such as .profile
    // is all extension here, unlike in fs::path::extension, so NameNoExtension returns an empty
    // string for it.
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

bool OFile::Exists() const { return ExistsPath(_file.string()); }

std::string OFile::DirectoryName() const { return detail::Full(_file).parent_path().string(); }

fs::file_time_type OFile::LastWriteTimeUtc() const {
    return detail::Guard([&] { return fs::last_write_time(_file); });
}
void OFile::LastWriteTimeUtc(fs::file_time_type time) const {
    detail::Guard([&] { fs::last_write_time(_file, time); });
}

ODirectory OFile::Directory() const { return ODirectory(detail::Full(_file).parent_path()); }

std::string OFile::FullName() const { return detail::Slashed(detail::Full(_file).string()); }

// Only the trailing extension goes: removing every occurrence of its text would also cut
// pieces out of the middle of the name.
std::string OFile::NameNoExtension() const {
    const std::string name = Name();
    return name.substr(0, name.size() - Extension().size());
}

std::ofstream OFile::AppendText() const {
    return Opened(std::ofstream(_file, std::ios::app), _file, "cannot open the file for appending");
}

std::fstream OFile::Create() const {
    // trunc both creates a missing file and empties an existing one; in and out together let the
    // caller read back what was written.
    return Opened(std::fstream(_file, std::ios::in | std::ios::out | std::ios::trunc | std::ios::binary), _file,
                  "cannot create the file");
}

std::ofstream OFile::CreateText() const {
    return Opened(std::ofstream(_file, std::ios::trunc), _file, "cannot create the file");
}

std::fstream OFile::Open(FileMode mode, FileAccess access, FileShare) const {
    const bool writes = mode == FileMode::CreateNew || mode == FileMode::Create || mode == FileMode::Truncate ||
                        mode == FileMode::Append;
    // Contradictory requests are refused before the descriptor below can create or empty anything.
    // OpenOrCreate is not among the writing modes, so with Read access it may make an empty file
    // and open it for reading.
    if (writes && access == FileAccess::Read) throw ArgumentError("OFile.Open: this mode needs write access");
    if (mode == FileMode::Append && access != FileAccess::Write)
        throw ArgumentError("OFile.Open: appending takes write access only");
    int flags = access == FileAccess::Read ? O_RDONLY : access == FileAccess::Write ? O_WRONLY : O_RDWR;
    switch (mode) {
        // O_EXCL makes the call fail if the file exists, with check and creation as one step, so
        // two processes cannot both succeed.
        case FileMode::CreateNew: flags |= O_CREAT | O_EXCL; break;
        case FileMode::Create: flags |= O_CREAT | O_TRUNC; break;
        case FileMode::Open: break;
        case FileMode::OpenOrCreate: flags |= O_CREAT; break;
        // There is no O_CREAT here, so truncating a missing file is an error, as with Open.
        case FileMode::Truncate: flags |= O_TRUNC; break;
        case FileMode::Append: flags |= O_CREAT; break;
    }
    // The descriptor makes or empties the file as the mode says; the stream then opens it
    // without emptying it again.
    { detail::Fd made(_file, flags, "cannot open the file"); }
    std::ios::openmode om = std::ios::binary;
    if (mode == FileMode::Append) {
        om |= std::ios::out | std::ios::app;
    } else {
        // For write access, in is added because out alone would empty the file. The pair in and
        // out keeps the contents but needs an existing file, which the descriptor step has
        // ensured.
        om |= access == FileAccess::Read ? std::ios::in : std::ios::in | std::ios::out;
    }
    return Opened(std::fstream(_file, om), _file, "cannot open the file");
}

std::ifstream OFile::OpenRead() const {
    return Opened(std::ifstream(_file, std::ios::binary), _file, "cannot open the file for reading");
}

std::ifstream OFile::OpenText() const {
    return Opened(std::ifstream(_file), _file, "cannot open the file for reading");
}

std::ofstream OFile::OpenWrite() const {
    { detail::Fd made(_file, O_WRONLY | O_CREAT, "cannot open the file for writing"); }
    // Existing contents are kept and writing starts at the beginning: 3 bytes written over a
    // 10-byte file leave its last 7 unchanged. As in Open, in is there to prevent truncation.
    return Opened(std::ofstream(_file, std::ios::in | std::ios::out | std::ios::binary), _file,
                  "cannot open the file for writing");
}

void OFile::Delete() const {
    // fs::remove would also delete an empty folder, hence this check. A link to a folder passes
    // it, and then the link goes, not its target. A file that is already absent is no error.
    if (fs::is_directory(fs::symlink_status(_file))) detail::ThrowErrno("cannot remove the file", _file, EISDIR);
    detail::Guard([&] { fs::remove(_file); });
}

void OFile::CreateDir() const {
    detail::Guard([&] { fs::create_directories(detail::Full(_file).parent_path()); });
}

OFile OFile::CopyTo(const std::string& destFileName, bool overwrite) const {
    OFile dest(destFileName);
    dest.CreateDir();
    detail::Guard([&] {
        // Without overwrite an existing destination makes the copy fail; folders made by CreateDir
        // just before remain.
        fs::copy_file(_file, dest._file, overwrite ? fs::copy_options::overwrite_existing : fs::copy_options::none);
    });
    return dest;
}

void OFile::MoveTo(const std::string& destFileName) {
    OFile dest(destFileName);
    // Checked before CreateDir, so a missing source does not leave new empty folders behind.
    if (!Exists()) detail::ThrowErrno("cannot move the file", _file, ENOENT);
    dest.CreateDir();
    // On POSIX, rename replaces an existing file without notice, so a taken destination has to be
    // refused here.
    if (fs::exists(fs::symlink_status(dest._file))) detail::ThrowErrno("cannot move the file", dest._file, EEXIST);
    std::error_code ec;
    fs::rename(_file, dest._file, ec);
    // rename cannot cross file systems, so the move becomes a copy followed by a removal. In that
    // order a failed copy leaves the source intact.
    if (ec == std::errc::cross_device_link) {
        detail::Guard([&] {
            fs::copy_file(_file, dest._file);
            fs::remove(_file);
        });
    } else if (ec) {
        detail::ThrowErrno("cannot move the file to " + dest._file.string() + ", from", _file, ec.value());
    }
    _file = dest._file;
}

bool OFile::ReName(const std::string& newFileName) {
    if (!Exists()) return false;
    try {
        const std::string full = FullName();
        // The old extension is appended to the new name: a.txt renamed to b becomes b.txt, while
        // passing b.txt gives b.txt.txt.
        MoveTo(full.substr(0, full.rfind(Name())) + newFileName + Extension());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool OFile::IsSameFile(const std::string& p, bool useMd5) const {
    if (!ExistsPath(p) || !Exists()) return false;
    const OFile other(p);
    // Cheap comparisons come first, so the files are read just when size and time already agree.
    // Different write times give false even for equal contents; without useMd5, equal size and
    // time are enough for true.
    if (Length() != other.Length()) return false;
    if (LastWriteTimeUtc() != other.LastWriteTimeUtc()) return false;
    return !useMd5 || MD5Hash() == other.MD5Hash();
}

std::string OFile::MD5Hash() const {
    try {
        detail::ReadFd fd(_file, "cannot open the file for reading");
        std::optional<std::string> digest = QX::ZEncrypt::MD5Of(fd.get());
        // An empty optional stands for a failed read. It is thrown inside the try, so open and
        // read failures both leave as an IOError with the same prefix.
        if (!digest) detail::ThrowErrno("cannot read the file", _file);
        return std::move(*digest);
    } catch (const std::exception& e) {
        throw IOError(std::string("文件MD5获取失败：") + e.what());
    }
}

std::vector<std::uint8_t> OFile::GetFileBytes() const { return detail::ReadAll<std::vector<std::uint8_t>>(_file); }

void OFile::Write(std::span<const std::uint8_t> b) const {
    CreateDir();
    // The old contents go before the new bytes are written, so an empty span leaves an empty file
    // and a failed write does not bring the old data back.
    detail::Fd fd(_file, O_WRONLY | O_CREAT | O_TRUNC, "cannot create the file");
    detail::WriteAll(fd.get(), std::string_view(reinterpret_cast<const char*>(b.data()), b.size()), _file);
}

Engine::Ref<Engine::Texture2D> OFile::GetTextureRaw() const {
    const std::vector<std::uint8_t> bytes = GetFileBytes();
    if (bytes.size() < 4)
        throw ArgumentError("OFile.GetTextureRaw: " + ToString() + " holds " + std::to_string(bytes.size()) +
                            " bytes, a 1 x 1 RGBA texture takes 4");
    auto texture = Engine::Texture2D::Create(1, 1, Name());
    // The first four bytes become the single pixel's red, green, blue and alpha as they stand; no
    // image format is decoded and later bytes are ignored. Bytes 255, 0, 0, 255 give opaque red.
    texture->SetImage(Engine::Image{1, 1, {bytes[0], bytes[1], bytes[2], bytes[3]}});
    return texture;
}

void OFile::Delete(const std::string& fullPath) {
    // Missing paths and folders are passed over silently. ExistsPath follows links, so a dangling
    // link stays here, whereas the member Delete removes it.
    if (ExistsPath(fullPath)) detail::Guard([&] { fs::remove(fullPath); });
}

bool OFile::ExistsPath(const std::string& path) {
    std::error_code ec;
    const auto status = fs::status(path, ec);
    return !path.empty() && fs::exists(status) && !fs::is_directory(status);
}

std::string OFile::GetFullPath(const std::string& path) {
    // A colon anywhere counts as a drive path, which is returned unchanged and skips the checks
    // below.
    if (path.find(':') != std::string::npos) return path;
    constexpr std::string_view kAssets = "Assets";
    // The character after the prefix must be a separator or the end, so Assets and Assets/a.png
    // pass but AssetsOld/a.png does not.
    const bool underAssets = path.starts_with(kAssets) && (path.size() == kAssets.size() ||
                                                           path[kAssets.size()] == '/' || path[kAssets.size()] == '\\');
    if (!underAssets) throw ArgumentError("OFile: " + path + " lies neither under Assets nor on a drive");
    const std::string rest = detail::Slashed(path.substr(kAssets.size()));
    // The leading slash is dropped before normalising, since /../x would collapse to /x and hide
    // the climb. Assets/a/../b normalises to b and passes; Assets/../x keeps its leading .. and is
    // refused.
    const fs::path inside = fs::path(rest).relative_path().lexically_normal();
    if (!inside.empty() && *inside.begin() == "..")
        throw ArgumentError("OFile: " + path + " climbs out of the data folder");
    return detail::Slashed(Engine::Application::dataPath() + rest);
}

}  // namespace Tarvex::IO
