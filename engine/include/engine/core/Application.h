#pragma once
// Application settings: where the application's folders are, what kind of platform it runs
// as, and whether it is playing. The start-up code sets them (before other threads read them);
// the application layer hands the folders on to the utility library's base folders.
// Readable from any thread.

#include <string>

namespace Engine {

enum class RuntimePlatform {
    LinuxPlayer,    // the default
    WindowsEditor,  // the development kinds, for the Windows fallbacks of the loading road
    WindowsPlayer,
    Android,
};

struct ApplicationSettings {
    std::string dataPath;             // the application's data folder
    std::string persistentDataPath;   // writable, kept across runs (installed updates)
    std::string streamingAssetsPath;  // packaged files read as they are
    std::string resourcesPath;        // packaged resources, addressed by path without extension
    RuntimePlatform platform = RuntimePlatform::LinuxPlayer;
    // clang-format off
    bool isPlaying = true;            // play mode; false: the editor's edit mode

    // The folders laid out under `base`: dataPath = base, and the folders "StreamingAssets",
    // "Resources" and "PersistentData" inside it.
    static ApplicationSettings Under(const std::string& base);
    // clang-format on
};

struct Application {
    // Replaces the settings. Edit mode exists only in the editor: settings with isPlaying false
    // and a player platform are refused with std::invalid_argument.
    static void Configure(const ApplicationSettings& settings);
    static ApplicationSettings settings();
    // Back to the defaults: ApplicationSettings::Under(the current working folder), Linux
    // player, play mode.
    static void Reset();

    static std::string dataPath();
    static std::string persistentDataPath();
    static std::string streamingAssetsPath();
    static std::string resourcesPath();
    static RuntimePlatform platform();
    static bool isEditor();   // the platform is WindowsEditor
    static bool isWindows();  // WindowsEditor or WindowsPlayer
    static bool isPlaying();
};

}  // namespace Engine
