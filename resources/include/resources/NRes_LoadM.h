#pragma once
// The entry of every asset request.
//
// Game code calls NRes_LoadM::Load with a logical path, a kind, a location and a callback, and
// is called back once with the request record: at once from the cache, or on a later frame from
// a load. At most 20 queued loads are in flight; a request for a file already queued or loading
// (the same resolved file path, whatever its kind) waits for that load and gets its record, and
// is called back after the request that started the load;
// requests held back in _waitLoading start once their play-time download has arrived.
//
// The manager is a behaviour on a scene object of its own ("__ResLoadM", kept across scene
// loads), made on first use; the loaders run as routines on it. Main thread only.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/Behaviour.h"
#include "resources/NL_Info.h"
#include "resources/NL_Item.h"
#include "resources/detail/ClassWide.h"
#include "resources/detail/KindTable.h"
#include "zutil/detail/FlatViewSet.h"
#include "zutil/detail/StringHash.h"

namespace QX {

class NRes_LoadM final : public Engine::Behaviour {
public:
    using Callback = std::function<void(NL_Info*)>;

    static Engine::Ref<NRes_LoadM> I;

    // File paths of the requests queued or loading. A key views the loading mark of the record
    // that set it (NL_Info::MarkAsLoading), the record's own copy of its path, which callbacks
    // cannot change; the mark goes at the end of that record's load, before the record goes
    // back to the pool.
    detail::FlatViewSet _data_loading;
    // Requests waiting for a load slot, in arrival order.
    std::deque<std::shared_ptr<NL_Info>> _data;
    // Requests for a file already loading, by the key of its loading mark, each list in arrival
    // order.
    std::unordered_map<std::string_view, std::vector<std::shared_ptr<NL_Info>>, detail::StringHash> _dataWait;
    // Requests held back until their play-time download has arrived; filled by game code with
    // records prepared as Load prepares them (see Prepare).
    std::deque<std::shared_ptr<NL_Info>> _waitLoading;

    static void Load(const std::string& path, NResType resType, const Callback& onEnd) {
        Load(path, resType, NResPathType::None, onEnd);
    }
    static void Load(const std::string& path, NResType resType, NResPathType pathType, const Callback& onEnd);
    // Clears the manager, when there is one, on a change of scene.
    static void ChangeScene();

    // A record for _waitLoading: taken from the pool and filled as Load would, with this
    // manager's LoadItemEnd. It is resolved when it starts, after its file has arrived, so it
    // reads the installed copy. Makes the manager when there is none. An empty path is refused
    // as Load refuses it: the error line, onEnd(nullptr) at once, and no record (null).
    static std::shared_ptr<NL_Info> Prepare(const std::string& path, NResType resType, NResPathType pathType,
                                            const Callback& onEnd);

    // The end of a load: calls the requester, then every waiter, each in its own guard; removes
    // the loading mark, returns the records to the pool and frees the slot.
    void LoadItemEnd(NL_Info* d);
    // Drops every queued and running load; none of them calls back.
    void Clear();
    // Clear, then destroys the manager's scene object at once.
    void Dispose();

    std::int32_t InFlight() const { return _threadNum; }
    static constexpr std::int32_t _threadNum_Max = 20;

protected:
    void Awake() override;
    void Update() override;

private:
    static void Init();
    void AddLoadData(std::shared_ptr<NL_Info> d);
    void AddWaitData(std::string_view mark, std::shared_ptr<NL_Info> d);
    void Start(std::shared_ptr<NL_Info> d);

    std::int32_t _threadNum = 0;
};

// The class-wide fields' start values, each registering its reset (see ResetForTests.h).
inline Engine::Ref<NRes_LoadM> NRes_LoadM::I = detail::ClassWide<&NRes_LoadM::I>();

// The two pools of the loading road: idle loaders by kind and idle request records.
class NRes_Load {
public:
    static detail::KindTable<std::deque<std::shared_ptr<NL_Item>>> _data;
    static std::deque<std::shared_ptr<NL_Info>> _infos;

    // An idle loader of the kind, a new one, or none for a kind without a loader.
    static std::shared_ptr<NL_Item> GetItem(NResType type);
    static void RecycleItem(std::shared_ptr<NL_Item> e);
    static std::shared_ptr<NL_Info> GetInfo();
    static void RecycleInfo(std::shared_ptr<NL_Info> e);
    static void StartLoad(std::shared_ptr<NL_Info> e);
};

// The class-wide fields' start values, each registering its reset (see ResetForTests.h).
inline detail::KindTable<std::deque<std::shared_ptr<NL_Item>>> NRes_Load::_data =
    detail::ClassWide<&NRes_Load::_data>();
inline std::deque<std::shared_ptr<NL_Info>> NRes_Load::_infos = detail::ClassWide<&NRes_Load::_infos>();

}  // namespace QX
