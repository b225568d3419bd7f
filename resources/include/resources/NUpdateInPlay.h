#pragma once
// The play-time update's set of arrived files, and the test the load manager uses to release
// the requests it holds back.

#include <string>

#include "resources/NL_Info.h"
#include "resources/NUpdateDataItem.h"
#include "zutil/LockDict.h"

namespace QX {

class NUpdateInPlay {
public:
    // The files installed during the current play-time update, by their version-list path.
    // The update's thread adds to it while the main thread tests it.
    static inline LockDict<std::string, NUpdateDataItem> _dataLoaded;

    // True when the request's logical path has arrived (exact comparison). Main thread.
    static bool IsLoaded(const NL_Info& e) { return _dataLoaded.ContainsKey(e._path); }
};

}  // namespace QX
