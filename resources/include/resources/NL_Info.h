#pragma once
// One asset request of the loading road: what was asked for, where it resolved to, the result
// and the two completion callbacks. Records are pooled by the manager: a record handed to a
// callback is the requester's only during that call.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/core/Object.h"

namespace Engine {
class WebRequest;
}

namespace QX {

enum class NResType : std::int32_t {
    None = 0,
    AB = 1,
    Text = 2,
    Bytes = 3,
    SceneObject = 4,
    AudioClip = 5,
    AnimationClip = 6,
    Texture = 7,
    Material = 8,
    Scene = 9,
    En_Text = 10,
    En_SceneObject = 11,
    BehaviorTree = 12,
};

enum class NResPathType : std::int32_t {
    None = 0,
    Resources = 1,
    StreamingAssets = 2,
    PersistentDataPath = 3,
    PC = 4,
    Http = 5,
};

namespace detail {
// The member's name ("Scene"), or its number for a value outside the enumeration.
std::string Name(NResType type);
std::string Name(NResPathType type);
}  // namespace detail

// A result that is not an engine object: text, bytes, or the finished web request of a sound.
using NResObject =
    std::variant<std::monostate, std::string, std::vector<std::uint8_t>, std::shared_ptr<Engine::WebRequest>>;

class NL_Info : public std::enable_shared_from_this<NL_Info> {
public:
    std::string _path;
    std::string _fullPath_www;  // empty stands for none
    std::string _fullPath_sys;
    NResType _type = NResType::None;
    NResPathType _pathType = NResPathType::None;
    bool _fileNoExist = false;
    NResObject _dataO;
    Engine::Ref<Engine::Object> _dataU;
    std::function<void(NL_Info*)> _onEnd;
    std::function<void(NL_Info*)> _onLoadItemEnd;
    // Set by NRes_LoadM::Prepare: the record is resolved when the manager starts it, so that a
    // request held back for a play-time download reads the copy that has just arrived.
    bool _resolveAtStart = false;

    // Resolves the record in place; false only when the persistent data folder was asked for
    // alone and the file is not there. The load manager resolves Bytes requests without the
    // URL form of a file location (their loader reads the file-system path): _fullPath_www
    // stays empty for them.
    bool Init();
    // Init, with or without the URL form of a file location (a web address keeps its own).
    bool Resolve(bool withUrl);
    void Clear();
    // ".bytes" for a Bytes request whose path holds ".dll" or ".pdb", else "".
    std::string GetAB_Ext() const;

    // Typed views of _dataO (null when it holds something else).
    const std::string* Text() const { return std::get_if<std::string>(&_dataO); }
    const std::vector<std::uint8_t>* BytesData() const { return std::get_if<std::vector<std::uint8_t>>(&_dataO); }

private:
    friend class NRes_LoadM;

    // Copies the file path into the record's own loading mark, which the manager's set of loads
    // in flight views as its key: callbacks may change the public fields, not this copy. A
    // pooled record keeps the copy's room, so the copy costs no allocation once warm.
    std::string_view MarkAsLoading() {
        _loadingMark.assign(_fullPath_sys);
        return _loadingMark;
    }
    // The hash of the loading mark in that set, kept for the removal at the end of the load.
    std::size_t _loadingHash = 0;

    void CheckEn();
    // GetAB_Ext without a string of its own.
    std::string_view AbExtension() const;

    std::string _loadingMark;
};

}  // namespace QX
