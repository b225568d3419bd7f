#include "engine/core/Application.h"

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

RuntimePlatform Application::platform() {
    auto& current = Current();
    std::lock_guard lock(current.mutex);
    return current.value.platform;
}

bool Application::isEditor() { return platform() == RuntimePlatform::WindowsEditor; }

bool Application::isWindows() {
    auto p = platform();
    return p == RuntimePlatform::WindowsEditor || p == RuntimePlatform::WindowsPlayer;
}

bool Application::isPlaying() {
    auto& current = Current();
    std::lock_guard lock(current.mutex);
    return current.value.isPlaying;
}

}  // namespace Engine
