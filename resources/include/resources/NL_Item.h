#pragma once
// Loaders: each serves one request at a time. StartLoad picks the routine of the location the
// resolution found and starts it on the manager; the routine writes the result into the
// record and ends with EndLoad, which stores a cacheable result in the cache, returns the loader
// to its pool and reports to the manager.
//
// Every started load ends exactly once, whatever its routine does: a routine that returns (or
// fails) without ending its load is ended here with the load error line, and an EndLoad of a load
// already ended does nothing. So the manager's slot, loading mark and waiters are always freed.
// Only stopping the manager's routines (NRes_LoadM::Clear) drops a load without an end.
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/Routine.h"
#include "resources/NL_Info.h"

namespace QX {

namespace detail {
struct LoadSteps;
}

class NL_Item : public std::enable_shared_from_this<NL_Item> {
public:
    virtual ~NL_Item() = default;

    std::shared_ptr<NL_Info> _d;

    // Serves the record. The routine's first step runs inside this call.
    void StartLoad(std::shared_ptr<NL_Info> e);

    // Logs "文件加载错误：{path}  {file}   \r\n{msg}" for a request.
    static void LoadError(const NL_Info& d, const std::string& msg);

protected:
    void EndLoad();
    void LoadError(const std::string& msg) const { LoadError(*_d, msg); }
    void EndLoad_OnError(const std::string& msg = {}) {
        LoadError(msg);
        EndLoad();
    }
    void Recycle();

    // The routines by location. The base ones end at once without doing anything; the load is
    // then ended with the load error line.
    virtual Engine::Routine Load_Resources() { co_return; }
    virtual Engine::Routine Load_Com() { co_return; }
    virtual Engine::Routine Load_PC() { co_return; }

private:
    friend struct detail::LoadSteps;

    // Runs one load's routine and ends the load when the routine did not.
    static Engine::Routine Serve(std::shared_ptr<NL_Item> self, Engine::Routine routine, std::uint64_t load);
    // Whether load number `load` is still being served (it has not ended).
    bool IsOpen(std::uint64_t load) const;

    std::uint64_t _load = 0;  // number of the load being served (or last served) by this loader
};

}  // namespace QX
