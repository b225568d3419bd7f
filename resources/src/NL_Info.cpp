#include "resources/NL_Info.h"

#include <sys/stat.h>

#include "engine/core/Application.h"
#include "engine/services/Log.h"
#include "resources/NResBase.h"
#include "resources/NResPath.h"
#include "zutil/FileUrl.h"
#include "zutil/NDir.h"

namespace QX {

namespace {

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The folder, the relative path and the extension, with nothing between them.
void Join(std::string& out, const std::string& folder, const std::string& p, std::string_view ext) {
    out.clear();
    out.reserve(folder.size() + p.size() + ext.size());
    out.append(folder).append(p).append(ext);
}

// A base folder's URL form joined with a relative path. The relative part is percent-escaped
// as the folder is, so the URL names the same file as the file-system path (a '%' in a name
// stays a '%').
void JoinUrl(std::string& out, const std::string& folderUrl, const std::string& p, std::string_view ext) {
    out.clear();
    out.reserve(folderUrl.size() + p.size() + ext.size());
    out.append(folderUrl);
    AppendFileUrlEscaped(out, p);
    AppendFileUrlEscaped(out, ext);
}

}  // namespace

std::string detail::Name(NResType type) {
    // clang-format off
    static const char* const names[] = {"None",      "AB",      "Text",  "Bytes",   "SceneObject",
                                        "AudioClip", "AnimationClip", "Texture", "Material", "Scene",
                                        "En_Text",   "En_SceneObject", "BehaviorTree"};
    // clang-format on
    const auto i = static_cast<std::int32_t>(type);
    return i >= 0 && i < static_cast<std::int32_t>(std::size(names)) ? names[i] : std::to_string(i);
}

std::string detail::Name(NResPathType type) {
    static const char* const names[] = {"None", "Resources", "StreamingAssets", "PersistentDataPath", "PC", "Http"};
    const auto i = static_cast<std::int32_t>(type);
    return i >= 0 && i < static_cast<std::int32_t>(std::size(names)) ? names[i] : std::to_string(i);
}

bool NL_Info::Init() { return Resolve(true); }

bool NL_Info::Resolve(bool withUrl) {
    NDir::Init();
    if (auto colon = _path.find(':'); colon != std::string::npos) {
        if (colon == 1) {  // a drive letter
            _fullPath_sys = _path;
            _pathType = NResPathType::PC;
            return true;
        }
        if (ToLowerAscii(_path).starts_with("http")) {
            _fullPath_www = _fullPath_sys = _path;
            _pathType = NResPathType::Http;
            return true;
        }
    }
    if (_path.find('.') == std::string::npos) {
        _fullPath_sys = _path;
        _pathType = NResPathType::Resources;
        return true;
    }
    const std::string_view ext = AbExtension();
    std::string lowered;
    if (_path.ends_with(".ab")) lowered = ToLowerAscii(_path);
    const std::string& p = lowered.empty() ? _path : lowered;

    if (_pathType == NResPathType::None || _pathType == NResPathType::PersistentDataPath) {
        Join(_fullPath_sys, NDir::Sys_persistentDataPath, p, ext);
        // One stat of the candidate: the cheapest test for a file that is not there, which is
        // the common case (a failed open costs more, as it sets up a file before the look-up).
        const bool found = FileExists(_fullPath_sys);
        if (found || _pathType == NResPathType::PersistentDataPath) {
            if (withUrl) JoinUrl(_fullPath_www, NDir::WWW_persistentDataPath, p, ext);
            if (!found) return false;
            _pathType = NResPathType::PersistentDataPath;
            CheckEn();
            return true;
        }
        // The packaged copy: only the base folder changes, the relative part stays.
        _fullPath_sys.replace(0, NDir::Sys_persistentDataPath.size(), NDir::Sys_StreamingAssets);
    } else {
        Join(_fullPath_sys, NDir::Sys_StreamingAssets, p, ext);
    }
    if (withUrl) JoinUrl(_fullPath_www, NDir::WWW_StreamingAssets, p, ext);
    // The development fallback exists only on Windows; elsewhere the streaming assets are taken
    // to hold the file and a missing one is found out by the loader.
    if (Engine::Application::isWindows() && !FileExists(_fullPath_sys)) {
        // The URL form is the file URL of the development path (not the bare path, which a web
        // request does not take).
        Join(_fullPath_sys, NResBase::_PathAB, p, ext);
        if (withUrl) _fullPath_www = FileUrl(_fullPath_sys);
        if (!FileExists(_fullPath_sys)) {
            _fileNoExist = true;
            Engine::Log::Error("文件不存在：" + _fullPath_sys);
        }
    }
    _pathType = NResPathType::StreamingAssets;
    CheckEn();
    return true;
}

void NL_Info::Clear() {
    _path.clear();
    _fullPath_www.clear();
    _fullPath_sys.clear();
    _type = NResType::None;
    _pathType = NResPathType::None;
    _fileNoExist = false;
    _dataO = std::monostate{};
    _dataU.Reset();
    _onEnd = nullptr;
    _onLoadItemEnd = nullptr;
    _resolveAtStart = false;
    _loadingMark.clear();
    _loadingHash = 0;
}

std::string NL_Info::GetAB_Ext() const { return std::string(AbExtension()); }

std::string_view NL_Info::AbExtension() const {
    if (_type != NResType::Bytes) return {};
    if (_path.find(".dll") != std::string::npos || _path.find(".pdb") != std::string::npos) return ".bytes";
    return {};
}

void NL_Info::CheckEn() {
    auto slash = _fullPath_sys.rfind('/');
    std::string_view name = _fullPath_sys;
    if (slash != std::string::npos) name = name.substr(slash + 1);
    if (name.starts_with("UX__") || name.starts_with("__Cache"))
        _type = NResType::En_Text;
    else if (name.starts_with("__"))
        _type = NResType::En_SceneObject;
}

}  // namespace QX
