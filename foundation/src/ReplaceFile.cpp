#include "ReplaceFile.h"

#include <sys/file.h>
#include <sys/random.h>

#include <cstdint>
#include <ctime>
#include <string>

#include "FileSystem.h"

namespace fs = std::filesystem;

namespace Tarvex::IO::detail {
namespace {

constexpr int kMostLinks = 40;  // as the kernel's own limit on links followed in one path

// Eight hexadecimal digits of a file name (FNV-1a), tying a temporary file to its file.
std::string NameTag(const std::string& name) {
    std::uint32_t hash = 2166136261u;
    for (const unsigned char c : name) hash = (hash ^ c) * 16777619u;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string tag(8, '0');
    for (int i = 7; i >= 0; --i, hash >>= 4) tag[static_cast<std::size_t>(i)] = kHex[hash & 15];
    return tag;
}

std::string RandomLetters(std::size_t count) {
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[32];
    std::size_t got = 0;
    while (got < count) {
        const ssize_t n = ::getrandom(bytes + got, count - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            ThrowErrno("cannot pick a temporary name", "getrandom");
        }
        got += static_cast<std::size_t>(n);
    }
    std::string letters;
    for (std::size_t i = 0; i < count; ++i) letters.push_back(kAlphabet[bytes[i] % 36]);
    return letters;
}

// The file that path names once every link on the way is followed; it may not exist yet.
fs::path FollowLinks(const fs::path& path) {
    fs::path target = path;
    for (int links = 0;; ++links) {
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0) {
            if (errno == ENOENT) return target;
            ThrowErrno("cannot create the file", path);
        }
        if (!S_ISLNK(st.st_mode)) return target;
        if (links == kMostLinks) ThrowErrno("cannot create the file", path, ELOOP);
        std::error_code ec;
        const fs::path next = fs::read_symlink(target, ec);
        if (ec) ThrowErrno("cannot create the file", path, ec.value());
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
}

// Removes the temporary files of `tag` in folder that no live replacement holds.
void RemoveLeftovers(const fs::path& folder, const std::string& prefix) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with(prefix) || !name.ends_with(".tmp")) continue;
        const int fd = ::open(it->path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat held {};
        struct stat named {};
        const bool stale = ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
                           (held.st_size > 0 || held.st_ctime + 60 <= std::time(nullptr)) &&
                           ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        // Removed only while locked here and while the name still stands for the same file.
        if (stale && ::lstat(it->path().c_str(), &named) == 0 && named.st_ino == held.st_ino &&
            named.st_dev == held.st_dev)
            ::unlink(it->path().c_str());
        ::close(fd);
    }
}

// A new temporary file, created exclusively and locked; its name in `made`.
int CreateTemporary(const fs::path& folder, const std::string& prefix, fs::path& made, const fs::path& path) {
    for (int attempt = 0;; ++attempt) {
        made = folder / (prefix + RandomLetters(12) + ".tmp");
        const int fd = ::open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            if (::flock(fd, LOCK_EX) != 0) {
                const int error = errno;
                ::close(fd);
                ::unlink(made.c_str());
                ThrowErrno("cannot create the file", path, error);
            }
            return fd;
        }
        if (errno != EEXIST || attempt == 100) ThrowErrno("cannot create the file", path);
    }
}

}  // namespace

void ReplaceFile(const fs::path& path, std::string_view contents) {
    const fs::path target = FollowLinks(path);
    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists) {
        if (S_ISDIR(old.st_mode)) ThrowErrno("cannot create the file", path, EISDIR);
        if (!S_ISREG(old.st_mode)) throw IOError("cannot create the file " + path.string() + ": not a regular file");
        // The read-only flag holds for every user, also one whose rights would pass over it.
        if ((old.st_mode & 0222) == 0) ThrowErrno("cannot create the file", path, EACCES);
        Fd probe(target, O_WRONLY | O_NONBLOCK, "cannot create the file");
    } else if (errno != ENOENT) {
        ThrowErrno("cannot create the file", path);
    }

    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const std::string prefix = ".~" + NameTag(target.filename().string()) + ".";
    RemoveLeftovers(folder, prefix);

    fs::path temporary;
    const int fd = CreateTemporary(folder, prefix, temporary, path);
    try {
        if (exists) {
            if (::fchmod(fd, old.st_mode & 07777) != 0) ThrowErrno("cannot create the file", path);
            struct stat made {};
            if (::fstat(fd, &made) == 0 && (made.st_uid != old.st_uid || made.st_gid != old.st_gid))
                (void)::fchown(fd, old.st_uid, old.st_gid);  // kept where the process may
        }
        WriteAll(fd, contents, path);
        if (::fsync(fd) != 0) ThrowErrno("cannot write the file", path);
        if (::rename(temporary.c_str(), target.c_str()) != 0) ThrowErrno("cannot replace the file", path);
    } catch (...) {
        ::unlink(temporary.c_str());
        ::close(fd);
        throw;
    }
    ::close(fd);
}

}  // namespace Tarvex::IO::detail
