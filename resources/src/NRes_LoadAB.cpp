#include "resources/NRes_LoadAB.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "resources/NResPath.h"
#include "resources/NRes_LoadM.h"
#include "zutil/ZList.h"

namespace QX {

void NRes_AB_Txt::Init(const std::function<void()>& endFn) {
    // Nothing to read here; calling back keeps a caller that waits for it from waiting for ever.
    if (endFn) endFn();
}

std::vector<std::string> NRes_AB_Txt::Get(const std::string& p) {
    std::vector<std::string> ds;
    GetChild(ds, p);
    ZList::RemoveSame(ds);
    return ds;
}

void NRes_AB_Txt::GetChild(std::vector<std::string>& ds, const std::string& p) {
    // Depth first, each name once (which also ends cycles), with the names seen in a set and
    // the walk on a stack of its own: one step per name and per need, however long the chains.
    std::unordered_set<std::string> seen(ds.begin(), ds.end());
    struct Step {
        const std::vector<std::string>* needs;  // the table's entry of a name taken
        size_t next;                            // the first need not walked yet
    };
    std::vector<Step> stack;
    auto take = [&](const std::string& name) {
        if (!seen.insert(name).second) return;
        ds.push_back(name);
        auto it = _data1.find(name);
        if (it != _data1.end()) stack.push_back({&it->second, 0});
    };
    take(p);
    while (!stack.empty()) {
        Step& top = stack.back();
        // The entry's length is read again at each turn, as a walk name by name would.
        if (top.next >= top.needs->size()) {
            stack.pop_back();
            continue;
        }
        take((*top.needs)[top.next++]);
    }
}

bool NRes_AB_Txt::ParseTable(const std::string& text, std::string* error) {
    std::vector<std::pair<std::string, std::vector<std::string>>> rows;
    for (auto row : ZList::StringToList(text, "\n")) {
        if (!row.empty() && row.back() == '\r') row.pop_back();
        if (row.find_first_not_of(" \t") == std::string::npos) continue;
        auto colon = row.find(':');
        if (colon == std::string::npos || colon == 0) {
            if (error) *error = "dependency row without \"bundle:\": " + row;
            return false;
        }
        rows.emplace_back(row.substr(0, colon), ZList::StringToList(row.substr(colon + 1), ","));
    }
    for (auto& [bundle, needs] : rows) _data1[bundle] = std::move(needs);
    return true;
}

std::vector<std::string> NRes_LoadAB::Load_G(const std::string& path, std::function<void()> onEnd) {
    return NRes_LoadAB().Load(path, std::move(onEnd));
}

std::vector<std::string> NRes_LoadAB::Load(const std::string& path, std::function<void()> onEnd) {
    _onEnd = std::move(onEnd);
    auto list = NRes_AB_Txt::Get(path);
    // The counter and its end belong to this load, not to the object: the callbacks hold them.
    _gc = std::make_shared<Tarvex::Collections::OCount>(static_cast<std::int32_t>(list.size()));
    _gc->OnCountEnd = [end = _onEnd] {
        if (end) end();
    };
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        NRes_LoadM::Load(NResPath::P_AB(*it), NResType::AB, NResPathType::None, [gc = _gc](NL_Info*) { gc->Add(); });
    return list;
}

}  // namespace QX
