#include "zutil/ZFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

#include "zutil/ZDirectory.h"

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

// Opens a new file next to target for writing; its name goes to tmpPath.
int OpenTemporary(const fs::path& target, std::string& tmpPath) {
    static std::atomic<unsigned> counter{0};
    const std::string stem = "." + target.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-";
    for (int attempt = 0;; ++attempt) {
        tmpPath = (target.parent_path() / (stem + std::to_string(counter++))).string();
        int fd = ::open(tmpPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return fd;
        if (errno != EEXIST || attempt == 100) Fail("cannot create a temporary file for", target.string(), errno);
    }
}

}  // namespace

std::optional<Bytes> ZFile::GetFileBytes(const std::string& path) {
    Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    struct stat st {};
    if (file.fd < 0 || ::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    // Read the size fstat gave, then on to the end in case the file grew meanwhile.
    Bytes bytes(static_cast<size_t>(st.st_size) + 1);
    size_t got = 0;
    for (;;) {
        if (got == bytes.size()) bytes.resize(bytes.size() * 2);
        ssize_t n = ::read(file.fd, bytes.data() + got, bytes.size() - got);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        got += static_cast<size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

void ZFile::CreateFile(BytesView bs, const std::string& fullPath) {
    try {
        ZDirectory::CreateDir(fullPath, true);
    } catch (const IOError& e) {
        throw IOError("cannot write '" + fullPath + "': " + e.what());
    }
    std::string tmpPath;
    Fd file{OpenTemporary(fullPath, tmpPath)};
    auto fail = [&](const char* what) {
        int error = errno;
        if (file.fd >= 0) ::close(file.fd);
        file.fd = -1;
        ::unlink(tmpPath.c_str());
        Fail(what, fullPath, error);
    };
    for (size_t done = 0; done < bs.size();) {
        ssize_t n = ::write(file.fd, bs.data() + done, bs.size() - done);
        if (n < 0 && errno != EINTR) fail("cannot write");
        if (n > 0) done += static_cast<size_t>(n);
    }
    if (::fsync(file.fd) != 0) fail("cannot flush");
    int fd = std::exchange(file.fd, -1);
    if (::close(fd) != 0) fail("cannot write");
    if (::rename(tmpPath.c_str(), fullPath.c_str()) != 0) fail("cannot replace");
}

void ZFile::CopyFile(const std::string& src, const std::string& dst) {
    Fd in{::open(src.c_str(), O_RDONLY | O_CLOEXEC)};
    struct stat st {};
    if (in.fd < 0) Fail("cannot open", src, errno);
    if (::fstat(in.fd, &st) != 0) Fail("cannot read", src, errno);
    if (!S_ISREG(st.st_mode)) Fail("cannot copy", src, EINVAL);
    try {
        ZDirectory::CreateDir(dst, true);
    } catch (const IOError& e) {
        throw IOError("cannot write '" + dst + "': " + e.what());
    }
    std::string tmpPath;
    Fd out{OpenTemporary(dst, tmpPath)};
    auto fail = [&](const char* what, const std::string& path, int error) {
        if (out.fd >= 0) ::close(out.fd);
        out.fd = -1;
        ::unlink(tmpPath.c_str());
        Fail(what, path, error);
    };
    // In the kernel first; a file system that cannot (or a kernel without the call) gets the
    // plain loop, from wherever the kernel copy stopped.
    bool kernelCopy = true;
    std::vector<std::uint8_t> buffer;
    for (;;) {
        if (kernelCopy) {
            ssize_t n = ::copy_file_range(in.fd, nullptr, out.fd, nullptr, 1 << 30, 0);
            if (n > 0) continue;
            if (n == 0) break;
            if (errno == EINTR) continue;
            if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP && errno != EPERM)
                fail("cannot copy", src, errno);
            kernelCopy = false;
            buffer.resize(256 * 1024);
        }
        ssize_t n = ::read(in.fd, buffer.data(), buffer.size());
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("cannot read", src, errno);
        }
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(out.fd, buffer.data() + done, static_cast<size_t>(n - done));
            if (w < 0 && errno != EINTR) fail("cannot write", dst, errno);
            if (w > 0) done += w;
        }
    }
    int fd = std::exchange(out.fd, -1);
    if (::close(fd) != 0) fail("cannot write", dst, errno);
    if (::rename(tmpPath.c_str(), dst.c_str()) != 0) fail("cannot replace", dst, errno);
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
