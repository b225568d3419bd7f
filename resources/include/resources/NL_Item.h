#pragma once
// Loaders: each serves one request at a time. StartLoad picks the routine of the location the
// resolution found and starts it on the manager; the routine writes the result into the
// record and ends with exactly one EndLoad, which stores a cacheable result in the cache,
// returns the loader to its pool and reports to the manager.

#include <memory>
#include <string>

#include "engine/core/Routine.h"
#include "resources/NL_Info.h"

namespace QX {

class NL_Item : public std::enable_shared_from_this<NL_Item> {
public:
    virtual ~NL_Item() = default;

    std::shared_ptr<NL_Info> _d;

    // Serves the record. The routine's first step runs inside this call.
    void StartLoad(const std::shared_ptr<NL_Info>& e);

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

    // The routines by location. The base ones end at once without ending the load.
    virtual Engine::Routine Load_Resources() { co_return; }
    virtual Engine::Routine Load_Com() { co_return; }
    virtual Engine::Routine Load_PC() { co_return; }
};

}  // namespace QX
