#pragma once
// The folders a download queue has made or found, so that a queue of thousands of files in a
// few folders asks the file system about each folder once, not once per file. A folder that
// goes away meanwhile fails the opening of the next file in it, and the failed attempt forgets
// it (NWebItem makes it again before the retry). Any thread.

#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>

namespace QX::detail {

class KnownFolders {
public:
    bool Has(std::string_view folder) const {
        std::lock_guard lock(_mutex);
        return _folders.contains(std::string(folder));
    }
    void Add(std::string_view folder) {
        std::lock_guard lock(_mutex);
        _folders.emplace(folder);
    }
    void Forget(std::string_view folder) {
        std::lock_guard lock(_mutex);
        _folders.erase(std::string(folder));
    }

private:
    mutable std::mutex _mutex;  // guards _folders
    std::unordered_set<std::string> _folders;
};

// The folder part of a file path: everything before its last "/" (empty for a bare name).
inline std::string_view FolderOf(std::string_view filePath) {
    const size_t slash = filePath.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : filePath.substr(0, slash);
}

}  // namespace QX::detail
