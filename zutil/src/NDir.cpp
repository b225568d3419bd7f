#include "zutil/NDir.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>

#include "zutil/FileUrl.h"

namespace QX {
namespace {

std::mutex g_mutex;  // guards g_persistent and g_streaming, and serialises the Init that writes the fields
std::string g_persistent;
std::string g_streaming;
std::atomic<bool> g_changed{true};  // the sources changed since the fields were last written

}  // namespace

void NDir::SetBaseFolders(std::string persistentDataPath, std::string streamingAssetsPath) {
    std::lock_guard lock(g_mutex);
    g_persistent = std::move(persistentDataPath);
    g_streaming = std::move(streamingAssetsPath);
    g_changed.store(true, std::memory_order_release);
}

void NDir::Init() {
    if (!g_changed.load(std::memory_order_acquire)) return;  // the common case: nothing is written
    std::lock_guard lock(g_mutex);
    if (!g_changed.load(std::memory_order_relaxed)) return;  // another thread's Init applied it
    Sys_persistentDataPath = FolderForm(g_persistent);
    Sys_StreamingAssets = FolderForm(g_streaming);
    WWW_persistentDataPath = FileUrl(Sys_persistentDataPath);
    WWW_StreamingAssets = FileUrl(Sys_StreamingAssets);
    g_changed.store(false, std::memory_order_release);  // published after the fields
}

std::string NDir::FolderForm(std::string path) {
    if (path.empty()) path = std::filesystem::current_path().generic_string();
    std::replace(path.begin(), path.end(), '\\', '/');
    if (path.back() != '/') path += '/';
    return path;
}

}  // namespace QX
