#pragma once
// Bundle dependencies: the table of the bundles each bundle needs directly, and the load of a
// bundle together with everything it needs, deepest first, with one callback at the end.
// Bundle names are relative to the bundle folder ("ui/main.ab" for "ab/ui/main.ab").
// Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/OCount.h"
#include "resources/detail/ClassWide.h"

namespace QX {

class NRes_AB_Txt {
public:
    // Bundle name to the bundles it needs directly, in load order; filled by the game.
    static std::unordered_map<std::string, std::vector<std::string>> _data1;

    // The table is filled by game code; endFn is called at once when given.
    static void Init(const std::function<void()>& endFn);
    // Bundle p, then every bundle it needs directly or indirectly, depth first, each once.
    static std::vector<std::string> Get(const std::string& p);

    // Reads rows "bundle:dep1,dep2" (one per line) into _data1; blank lines are skipped. A row
    // without "bundle:" refuses the whole text: false, _data1 as it was, and the reason in *error
    // when given.
    static bool ParseTable(const std::string& text, std::string* error = nullptr);

private:
    // Appends p and what it needs, depth first, each name that ds lacks once.
    static void GetChild(std::vector<std::string>& ds, const std::string& p);
};

// The class-wide fields' start values, each registering its reset (see ResetForTests.h).
inline std::unordered_map<std::string, std::vector<std::string>> NRes_AB_Txt::_data1 =
    detail::ClassWide<&NRes_AB_Txt::_data1>();

// The check value of a bundle, for the game code.
struct AB_Info {
    std::string crc;
};

// A plain object: it may live on the stack, as a member or on the heap. A load outlives the
// object that started it: each bundle report counts on the load's own counter, so onEnd still
// runs once after the object is gone.
class NRes_LoadAB {
public:
    static std::vector<std::string> Load_G(const std::string& path, std::function<void()> onEnd);
    // Loads bundle `path` with every bundle it needs (the deepest asked for first); onEnd runs
    // once, when every load has been reported. Returns Get(path).
    std::vector<std::string> Load(const std::string& path, std::function<void()> onEnd);

private:
    std::function<void()> _onEnd;
    // The counter of the latest load, shared with that load's bundle callbacks.
    std::shared_ptr<Tarvex::Collections::OCount> _gc;
};

}  // namespace QX
