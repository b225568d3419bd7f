/*
 * Reads and replaces whole files, turning failures into error text or std::system_error.
 * ReadWholeFile reports through an empty result and a string, while the writers throw. ReplaceFile
 * does a replacement in one call; MakeTempFile and then MoveIntoPlace split it for a caller that
 * fills the file in between.
 */
#include "services/Files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "zutil/detail/RegularFile.h"
#include "zutil/detail/Replacement.h"

namespace Engine::detail {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void Throw(int error, const std::string& what) {
    throw std::system_error(error, std::system_category(), what);
}

}  // namespace

std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::string& path, std::string* error) {
    QX::detail::RegularFile failure;
    auto bytes = QX::detail::ReadRegularFile(path, &failure);
    if (!bytes && error) {
        // An error of 0 after a successful open means there is no system error to print, so the
        // text blames the kind of file instead.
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
    // mkostemp writes the chosen name over the X's in place, so pattern is the real path
    // afterwards.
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
        // Saved first, because the removal makes system calls of its own that can overwrite errno.
        const int error = errno;
        RemoveQuietly(file);
        Throw(error, "cannot replace " + target.string());
    }
}

void ReplaceFile(const fs::path& target, std::span<const std::uint8_t> bytes) {
    QX::detail::Replacement file;
    // Each step runs only if the one before succeeded, so step() below tells which of them failed.
    if (file.Create(target.string()) && file.Write(bytes.data(), bytes.size()) && file.Commit()) return;
    using Step = QX::detail::Replacement::Step;
    const int error = file.error();
    file.Discard();
    Throw(error, (file.step() == Step::Create  ? "cannot make a temporary file for "
                  : file.step() == Step::Write ? "cannot write "
                                               : "cannot replace ") +
                     target.string());
}

void RemoveQuietly(const std::string& path) {
    if (path.empty()) return;
    // The error_code overload reports failure without a filesystem_error, so cleanup in
    // MoveIntoPlace can't hide the rename error.
    std::error_code ignored;
    fs::remove(path, ignored);
}

}  // namespace Engine::detail
