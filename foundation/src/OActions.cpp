#include "foundation/OActions.h"

#include <algorithm>
#include <vector>

namespace Tarvex::Collections::detail {

namespace {
// The runs in progress on this thread, innermost last.
thread_local std::vector<ActionRun*> runs;

template <class Fn>
void ForRunsOf(const void* list, Fn fn) {
    for (ActionRun* run : runs) {
        if (run->list == list) fn(*run);
    }
}
}  // namespace

ActionRun::ActionRun(const void* l) : list(l) { runs.push_back(this); }

ActionRun::~ActionRun() { runs.erase(std::find(runs.begin(), runs.end(), this)); }

void ActionInserted(const void* list, std::size_t index) {
    ForRunsOf(list, [&](ActionRun& run) {
        if (static_cast<std::ptrdiff_t>(index) <= run.position) ++run.position;
    });
}

void ActionRemoved(const void* list, std::size_t index) {
    // Removing the running entry or one before it moves the rest down: step back with them.
    ForRunsOf(list, [&](ActionRun& run) {
        if (static_cast<std::ptrdiff_t>(index) <= run.position) --run.position;
    });
}

void ActionsCleared(const void* list) {
    ForRunsOf(list, [](ActionRun& run) { run.ended = true; });
}

}  // namespace Tarvex::Collections::detail
