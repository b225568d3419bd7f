#include "services/Files.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "zutil/detail/RegularFile.h"

namespace Engine::detail {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void Throw(int error, const std::string& what) { throw std::system_error(error, std::system_category(), what); }

// Creates the temporary file of a replacement beside the target, open for writing; its path goes
// to `path`.
int OpenReplacement(const fs::path& target, std::string& path) {
    static std::atomic<unsigned> counter{0};
    const std::string stem = "." + target.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-";
    for (int attempt = 0;; ++attempt) {
        path = (target.parent_path() / (stem + std::to_string(counter++))).string();
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return fd;
        const int error = errno;
        if (error != EEXIST || attempt == 100) Throw(error, "cannot make a temporary file for " + target.string());
    }
}

}  // namespace

std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::string& path, std::string* error) {
    QX::detail::RegularFile failure;
    auto bytes = QX::detail::ReadRegularFile(path, &failure);
    if (!bytes && error) {
        if (!failure.opened)
            *error = "cannot open " + path + ": " + std::strerror(failure.error);
        else
            *error =
                "cannot read " + path + ": " + (failure.error ? std::strerror(failure.error) : "not a regular file");
    }
    return bytes;
}

std::string MakeTempFile(const fs::path& folder, const std::string& prefix) {
    std::string pattern = (folder / (prefix + "XXXXXX")).string();
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);  // an unguessable name: also for /tmp
    if (fd < 0) {
        const int error = errno;
        Throw(error, "cannot make a temporary file in " + folder.string());
    }
    ::close(fd);
    return pattern;
}

void MoveIntoPlace(const std::string& file, const fs::path& target) {
    if (::rename(file.c_str(), target.c_str()) != 0) {
        const int error = errno;
        RemoveQuietly(file);
        Throw(error, "cannot replace " + target.string());
    }
}

void ReplaceFile(const fs::path& target, std::span<const std::uint8_t> bytes) {
    std::string temp;
    const int fd = OpenReplacement(target, temp);
    auto fail = [&](int error) {
        RemoveQuietly(temp);
        Throw(error, "cannot write " + target.string());
    };
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno != EINTR) {
            const int error = errno;
            ::close(fd);
            fail(error);
        }
        if (n > 0) done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) fail(errno);
    MoveIntoPlace(temp, target);
}

void RemoveQuietly(const std::string& path) {
    if (path.empty()) return;
    std::error_code ignored;
    fs::remove(path, ignored);
}

}  // namespace Engine::detail
