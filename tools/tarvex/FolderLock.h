#pragma once
// An advisory lock on a folder for as long as the object lives, so that two runs of a command
// never work on one folder at once (the update on a persistent folder). It goes with the
// process, however that ends. Main thread (the commands run there).

#include <string>

namespace Tarvex::Tool {

class FolderLock {
public:
    // Takes the lock, or ends the command with one line and status 1: "another update holds
    // the persistent folder F" when another process holds it, the reason otherwise.
    FolderLock(const std::string& folder, const std::string& command);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int _fd;
};

}  // namespace Tarvex::Tool
