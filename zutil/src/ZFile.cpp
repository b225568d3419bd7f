#include "zutil/ZFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

#include "ReadBuffer.h"
#include "zutil/ZDirectory.h"
#include "zutil/detail/RegularFile.h"
#include "zutil/detail/Replacement.h"

namespace fs = std::filesystem;

namespace QX {
namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& path, int error) {
    throw IOError(what + " '" + path + "': " + std::system_category().message(error));
}

// Closes the descriptor when the scope ends, unless it was closed already.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// The one way this library writes a file: the shared replacement (see ZFile.h), with this
// library's errors, creating the target's missing parent folder first. When the scope ends
// before Commit, the temporary file is removed.
class Replacement {
public:
    explicit Replacement(const std::string& target) : _target(target) {
        try {
            ZDirectory::CreateDir(target, true);
        } catch (const IOError& e) {
            throw IOError("cannot write '" + target + "': " + e.what());
        }
        Check(_file.Create(target));
    }

    int fd() const { return _file.fd(); }

    // Writes all of the bytes; throws IOError (about the target) on failure.
    void Write(const std::uint8_t* data, size_t size) { Check(_file.Write(data, size)); }

    // Closes the file and renames it over the target; throws IOError on failure.
    void Commit() { Check(_file.Commit()); }

    // Removes the temporary file, then throws IOError.
    [[noreturn]] void Fail(const std::string& what, const std::string& path, int error) {
        _file.Discard();
        QX::Fail(what, path, error);
    }

private:
    void Check(bool done) {
        using Step = detail::Replacement::Step;
        if (done) return;
        const Step step = _file.step();
        Fail(step == Step::Create  ? "cannot create a temporary file for"
             : step == Step::Write ? "cannot write"
                                   : "cannot replace",
             _target, _file.error());
    }

    std::string _target;
    detail::Replacement _file;
};

}  // namespace

std::optional<Bytes> detail::ReadRegularFile(const std::string& path, RegularFile* failure) {
    const RegularFile regular = OpenRegularFile(path.c_str());
    if (regular.fd < 0) {
        if (failure) *failure = regular;
        return std::nullopt;
    }
    auto failed = [&](int error) -> std::optional<Bytes> {
        if (failure) *failure = RegularFile{-1, true, error, regular.status};
        return std::nullopt;
    };
    const Fd file{regular.fd};
    const auto size = static_cast<size_t>(regular.status.st_size);
    Bytes bytes;
    if (size < kReadBufferSize) {
        // Straight into the bytes: at this size the copy's alignment and the zero fill cost
        // little next to the system calls. The size fstat gave, then on to the end in case the
        // file grew meanwhile.
        bytes.resize(size + 1);
        size_t got = 0;
        while (got < bytes.size()) {
            ssize_t n = ::read(file.fd, bytes.data() + got, bytes.size() - got);
            if (n == 0) {
                bytes.resize(got);
                return bytes;
            }
            if (n < 0) {
                if (errno == EINTR) continue;
                return failed(errno);
            }
            got += static_cast<size_t>(n);
        }
    } else {
        bytes.reserve(size + 1);
    }
    // Through the thread's aligned buffer, appended without a zero fill first, to the end.
    std::uint8_t* const buffer = ReadBuffer();
    for (;;) {
        ssize_t n = ::read(file.fd, buffer, kReadBufferSize);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return failed(errno);
        }
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    return bytes;
}

std::optional<Bytes> ZFile::GetFileBytes(const std::string& path) { return detail::ReadRegularFile(path); }

void ZFile::CreateFile(BytesView bs, const std::string& fullPath) {
    Replacement file(fullPath);
    file.Write(bs.data(), bs.size());
    file.Commit();
}

void ZFile::CopyFile(const std::string& src, const std::string& dst) {
    const detail::RegularFile regular = detail::OpenRegularFile(src.c_str());
    if (!regular.opened) Fail("cannot open", src, regular.error);
    if (regular.fd < 0 && regular.error != 0 && regular.error != EISDIR) Fail("cannot read", src, regular.error);
    if (regular.fd < 0) Fail("cannot copy", src, EINVAL);
    const Fd in{regular.fd};
    Replacement out(dst);
    // In the kernel first; a file system that cannot (or a kernel without the call) gets the
    // plain loop, from wherever the kernel copy stopped.
    bool kernelCopy = true;
    std::vector<std::uint8_t> buffer;
    for (;;) {
        if (kernelCopy) {
            ssize_t n = ::copy_file_range(in.fd, nullptr, out.fd(), nullptr, 1 << 30, 0);
            if (n > 0) continue;
            if (n == 0) break;
            if (errno == EINTR) continue;
            if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP && errno != EPERM)
                out.Fail("cannot copy", src, errno);
            kernelCopy = false;
            buffer.resize(256 * 1024);
        }
        ssize_t n = ::read(in.fd, buffer.data(), buffer.size());
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            out.Fail("cannot read", src, errno);
        }
        out.Write(buffer.data(), static_cast<size_t>(n));
    }
    out.Commit();
}

std::vector<std::string> ZFile::GetAllFiles(const std::string& dirPath) {
    std::vector<std::string> files;
    if (dirPath.empty()) return files;
    std::string root = dirPath;
    std::replace(root.begin(), root.end(), '\\', '/');
    if (root.back() != '/') root += '/';

    std::error_code ec;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
    if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory) return files;
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code typeError;  // a link to nothing, or an entry gone meanwhile: not a file
        if (it->is_regular_file(typeError)) files.push_back(it->path().generic_string());  // root + relative path
    }
    if (ec) Fail("cannot list the files below", root, ec.value());
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace QX
