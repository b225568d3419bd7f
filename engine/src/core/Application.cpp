#include "engine/core/Application.h"

#include <atomic>
#include <filesystem>
#include <mutex>
#include <stdexcept>

namespace Engine {

namespace {

std::string CurrentFolder() {
    std::error_code error;
    auto path = std::filesystem::current_path(error);
    return error ? std::string(".") : path.generic_string();
}

struct Settings {
    std::mutex mutex;  // guards value
    ApplicationSettings value = ApplicationSettings::Under(CurrentFolder());
    // Copies of value.platform and value.isPlaying, written under the mutex with it, so that the
    // checks asked on every load read them without taking the mutex.
    std::atomic<RuntimePlatform> platform{RuntimePlatform::LinuxPlayer};
    std::atomic<bool> isPlaying{true};
};

Settings& Current() {
    static Settings* settings = new Settings();  // never destroyed: read by threads during exit
    return *settings;
}

bool IsPlayer(RuntimePlatform platform) { return platform != RuntimePlatform::WindowsEditor; }

}  // namespace

ApplicationSettings ApplicationSettings::Under(const std::string& base) {
    ApplicationSettings s;
    std::string root = base;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    s.dataPath = root;
    s.streamingAssetsPath = root + "/StreamingAssets";
    s.resourcesPath = root + "/Resources";
    s.persistentDataPath = root + "/PersistentData";
    return s;
}

void Application::Configure(const ApplicationSettings& settings) {
    if (!settings.isPlaying && IsPlayer(settings.platform))
        throw std::invalid_argument("Application::Configure: edit mode exists only in the editor");
    auto& current = Current();
    std::lock_guard lock(current.mutex);
    current.value = settings;
    current.platform.store(settings.platform, std::memory_order_relaxed);
    current.isPlaying.store(settings.isPlaying, std::memory_order_relaxed);
}

ApplicationSettings Application::settings() {
    auto& current = Current();
    std::lock_guard lock(current.mutex);
    return current.value;
}

void Application::Reset() { Configure(ApplicationSettings::Under(CurrentFolder())); }

std::string Application::dataPath() { return settings().dataPath; }
std::string Application::persistentDataPath() { return settings().persistentDataPath; }
std::string Application::streamingAssetsPath() { return settings().streamingAssetsPath; }
std::string Application::resourcesPath() { return settings().resourcesPath; }

RuntimePlatform Application::platform() { return Current().platform.load(std::memory_order_relaxed); }

bool Application::isEditor() { return platform() == RuntimePlatform::WindowsEditor; }

bool Application::isWindows() {
    auto p = platform();
    return p == RuntimePlatform::WindowsEditor || p == RuntimePlatform::WindowsPlayer;
}

bool Application::isPlaying() { return Current().isPlaying.load(std::memory_order_relaxed); }

}  // namespace Engine
