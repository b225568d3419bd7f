#pragma once
// Opening a file to read it whole, the one way the libraries do it: without blocking on the
// open (a named pipe without a writer would hold it for ever), and only a regular file, as a
// folder, a pipe or a device such as /dev/zero has no end that a whole-file read could reach.
// Plain functions on paths, for any thread.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "zutil/Bytes.h"

namespace QX::detail {

struct RegularFile {
    int fd = -1;            // open for blocking reads, the caller's to close; -1 when not
    bool opened = false;    // with fd -1: whether the open itself went through (a later step failed)
    int error = 0;          // with fd -1: errno of the failed call, EISDIR for a folder, 0 for
                            // anything else that is no regular file
    struct stat status {};  // the file's status when it was opened
};

inline RegularFile OpenRegularFile(const char* path) {
    RegularFile file;
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        file.error = errno;
        return file;
    }
    file.opened = true;
    int flags = 0;
    if (::fstat(fd, &file.status) != 0)
        file.error = errno;
    else if (S_ISDIR(file.status.st_mode))
        file.error = EISDIR;
    else if (!S_ISREG(file.status.st_mode))
        file.error = 0;
    else if ((flags = ::fcntl(fd, F_GETFL)) < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        file.error = errno;
    else {
        file.fd = fd;
        return file;
    }
    ::close(fd);
    return file;
}

// The whole regular file, opened as above, read through the thread's aligned buffer. None when
// it does not open or read; then, when `failure` is given, why (fd -1, as OpenRegularFile
// says, and for a failed read `opened` with its errno).
std::optional<Bytes> ReadRegularFile(const std::string& path, RegularFile* failure = nullptr);

}  // namespace QX::detail
