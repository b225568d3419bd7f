/*
 * Holds an exclusive flock on the folder's own descriptor, without waiting for it, from
 * construction until the destructor closes that descriptor.
 */
#include "FolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "ToolOutput.h"

namespace Tarvex::Tool {

FolderLock::FolderLock(const std::string& folder, const std::string& command)
    : _fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (_fd >= 0 && ::flock(_fd, LOCK_EX | LOCK_NB) == 0) return;
    // Saved first because close may change errno, which the messages below depend on.
    const int error = errno;
    if (_fd >= 0) ::close(_fd);
    if (error == EWOULDBLOCK) Fail(command, "another " + command + " holds the persistent folder " + folder);
    Fail(command, "cannot lock the persistent folder " + folder + ": " + std::strerror(error));
}

FolderLock::~FolderLock() { ::close(_fd); }

}  // namespace Tarvex::Tool
