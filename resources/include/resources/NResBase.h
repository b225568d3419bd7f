#pragma once
// The resource cache and the loading road's settings.
//
// Loaded engine objects are kept by the logical path of their request, so that a second request
// for the path is answered at once. Entries stay until the game unloads them. Keys compare
// exactly (case-sensitive). A destroyed object counts as absent everywhere here.
//
// A second store under a key that is already cached replaces the entry when its object has
// been destroyed (the manager then counts the path as not cached and loads it again), and
// otherwise keeps the first entry; the requester still gets its own result.
//
// Main thread only; no locks.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "resources/NL_Info.h"
#include "zutil/OrderedMap.h"

namespace QX {

class NResBase {
public:
    class NResData {
    public:
        std::string _id;
        Engine::Ref<Engine::Object> _d;
        std::int32_t _use = 0;
        bool _isUse = false;
        float _createTime = 0;
        bool _isBundle = false;  // whether _d is a bundle, told once when the entry is made

        // Unloads the object: a bundle is unloaded (with unloadAll also destroying what was
        // loaded from it); a 2D texture is destroyed at once; anything else is destroyed at once
        // too, except in the editor, where it is left alone.
        void Unload(bool unloadAll);
    };

    // Settings that the game's start-up code sets before loading starts.
    static inline std::int32_t _verID = 0;
    static inline bool _isAB = false;
    static inline std::string _PathAB;
    static inline bool IsEditor = false;

    static inline OrderedMap<std::string, NResData> _data;

    static void AddRes(const std::string& id, const Engine::Ref<Engine::Object>& e);
    // The cached object itself, or none.
    static Engine::Ref<Engine::Object> GetAB(const std::string& id);
    // What a requester is handed: for a bundle its main asset (none without one), else the object.
    static Engine::Ref<Engine::Object> GetRes(const std::string& id);
    // The entry of a live cached object, or null; and what a requester is handed for an entry.
    static const NResData* Find(const std::string& id);
    static Engine::Ref<Engine::Object> GetRes(const NResData& entry);
    static void Unload(const std::string& name, bool unloadAll);
    // Unloads every entry with unloadAll, then empties the cache. A failure of one unload reaches
    // the caller and the cache keeps its entries.
    static void UnloadAll();
    // Unloads "ab/" + name for each bundle name of the list.
    static void UnloadList(const std::vector<std::string>* fs, bool unloadAll);

    // Front ends of NRes_LoadM::Load that hand back plain text or bytes (none for a failure).
    static void Load_Text(const std::string& path, std::function<void(std::optional<std::string>)> onEnd);
    static void Load_Bytes(const std::string& path,
                           std::function<void(std::optional<std::vector<std::uint8_t>>)> onEnd);
    static void Load_Bytes(const std::string& path, NResPathType pathType,
                           std::function<void(std::optional<std::vector<std::uint8_t>>)> onEnd);
};

// Hands the application's persistent data and streaming assets folders to NDir, as the
// application does at start (and again whenever it changes them).
void UseApplicationFolders();

}  // namespace QX
