#pragma once
// What the folder and file wrappers share: full paths, names, the kind of a walked entry and
// the errors they raise.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "foundation/Errors.h"
#include "zutil/detail/RegularFile.h"

namespace Tarvex::IO::detail {

// The absolute, lexically normal path without a separator at its end (a root keeps its own).
inline std::filesystem::path Full(const std::filesystem::path& p) {
    std::string s = std::filesystem::absolute(p).lexically_normal().string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

// The last name of a full path; a root is its own name.
inline std::string NameOf(const std::filesystem::path& full) {
    return full.has_filename() ? full.filename().string() : full.string();
}

// Every backslash turned into "/".
inline std::string Slashed(std::string s) {
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

enum class EntryKind { File, Folder, LinkToFolder };

inline EntryKind KindOf(const std::filesystem::directory_entry& entry) {
    std::error_code ec;
    const bool folder = entry.is_directory(ec);
    if (!folder) return EntryKind::File;
    return entry.is_symlink(ec) ? EntryKind::LinkToFolder : EntryKind::Folder;
}

// The I/O error of a failed call on path, with the system's reason for `error` (errno).
[[noreturn]] inline void ThrowErrno(const std::string& what, const std::filesystem::path& path, int error = errno) {
    throw IOError(what + " " + path.string() + ": " + std::generic_category().message(error));
}

// Runs f, turning the file system's own errors into IOError with the same message.
template <class F>
decltype(auto) Guard(F&& f) {
    try {
        return f();
    } catch (const std::system_error& e) {  // std::filesystem::filesystem_error among them
        throw IOError(e.what());
    } catch (const std::bad_alloc&) {
        throw;
    }
}

// An open file descriptor, closed on every path.
class Fd {
public:
    Fd(const std::filesystem::path& path, int flags, const char* what)
        : _fd(::open(path.c_str(), flags | O_CLOEXEC, 0666)) {
        if (_fd < 0) ThrowErrno(what, path);
    }
    // Takes over a descriptor open already.
    explicit Fd(int fd) : _fd(fd) {}
    ~Fd() {
        if (_fd >= 0) ::close(_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return _fd; }

private:
    int _fd;
};

// Opens a file for reading its contents as the utility library opens every whole-file read
// (zutil/detail/RegularFile.h: without blocking on the open, and only a regular file), with
// this library's errors: anything else is an IOError.
class ReadFd {
public:
    ReadFd(const std::filesystem::path& path, const char* what)
        : ReadFd(QX::detail::OpenRegularFile(path.c_str()), path, what) {}
    int get() const { return _fd.get(); }
    // The file's status when it was opened.
    const struct stat& status() const { return _status; }

private:
    ReadFd(const QX::detail::RegularFile& file, const std::filesystem::path& path, const char* what)
        : _fd(file.fd), _status(file.status) {
        if (file.fd >= 0) return;
        if (!file.opened) ThrowErrno(what, path, file.error);
        if (file.error == 0) throw IOError("cannot read the file " + path.string() + ": not a regular file");
        ThrowErrno("cannot read the file", path, file.error);
    }

    Fd _fd;
    struct stat _status {};
};

// Up to `size` bytes from the descriptor into buffer at `offset`; the count read (less at the
// end of the file).
inline std::size_t ReadSome(int fd, char* buffer, std::size_t size, const std::filesystem::path& path) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, buffer + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            ThrowErrno("cannot read the file", path);
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

// The whole regular file (a std::string or a vector of bytes), read only.
template <class Buffer>
Buffer ReadAll(const std::filesystem::path& path) {
    ReadFd fd(path, "cannot open the file for reading");
    Buffer buffer(static_cast<std::size_t>(fd.status().st_size), 0);
    const std::size_t used = ReadSome(fd.get(), reinterpret_cast<char*>(buffer.data()), buffer.size(), path);
    if (used < buffer.size()) {
        buffer.resize(used);
    } else {
        // A file that grew since fstat is read to its end.
        char more[65536];
        for (std::size_t n; (n = ReadSome(fd.get(), more, sizeof more, path)) > 0;)
            buffer.insert(buffer.end(), more, more + n);
    }
    return buffer;
}

// Writes all of data to the descriptor.
inline void WriteAll(int fd, std::string_view data, const std::filesystem::path& path) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            ThrowErrno("cannot write the file", path);
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace Tarvex::IO::detail
