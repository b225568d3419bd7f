/*
 * Carries a replacement through Create, Write and Commit, in that order. The descriptor and the
 * temporary name record what is still to be cleaned up, so Discard can run after any step, or
 * twice.
 */
#include "zutil/detail/Replacement.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <utility>

namespace QX::detail {

Replacement::~Replacement() { Discard(); }

bool Replacement::Create(const std::string& target) {
    static std::atomic<unsigned> counter{0};
    _target = target;
    const std::filesystem::path path(target);
    const std::string stem = "." + path.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-";
    for (int attempt = 0;; ++attempt) {
        std::string temporary = (path.parent_path() / (stem + std::to_string(counter++))).string();
        _fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (_fd >= 0) {
            _temporary = std::move(temporary);
            return true;
        }
        const int error = errno;
        // A name already taken, perhaps left by a dead process with the same pid, moves on to the
        // next number; the 101st collision is reported.
        if (error != EEXIST || attempt == 100) return Fail(Step::Create, error);
    }
}

bool Replacement::Write(const std::uint8_t* data, std::size_t size) {
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::write(_fd, data + done, size - done);
        if (n < 0 && errno != EINTR) return Fail(Step::Write, errno);
        // A short write advances by what was taken, and the loop sends the rest.
        if (n > 0) done += static_cast<std::size_t>(n);
    }
    return true;
}

bool Replacement::Commit() {
    // The descriptor is forgotten even if close fails, so Discard cannot close a number since
    // reused.
    if (::close(std::exchange(_fd, -1)) != 0) return Fail(Step::Write, errno);
    if (::rename(_temporary.c_str(), _target.c_str()) != 0) return Fail(Step::Replace, errno);
    _temporary.clear();
    return true;
}

void Replacement::Discard() {
    if (_fd >= 0) ::close(std::exchange(_fd, -1));
    if (!_temporary.empty()) ::unlink(std::exchange(_temporary, std::string()).c_str());
}

bool Replacement::Fail(Step step, int error) {
    _step = step;
    _error = error;
    return false;
}

}  // namespace QX::detail
