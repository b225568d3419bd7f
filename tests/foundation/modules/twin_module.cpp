// A run-time module built twice under the same file name in two folders: TWIN_SIDE tells the
// copies apart, and only the copy built with TWIN_EXTRA has the class Game.OnlyInSecond.

#include <string>

#include "foundation/RuntimeClasses.h"

namespace {

struct Twin {
    static std::string Which() { return TWIN_SIDE; }
};

#if TWIN_EXTRA
struct OnlyInSecond {
    static std::string Which() { return TWIN_SIDE; }
};
#endif

}  // namespace

TARVEX_MODULE_CLASSES {
    using namespace Tarvex::Help;
    Register<Twin>("Game.Twin").Constructor<>().Method("Which", &Twin::Which);
#if TWIN_EXTRA
    Register<OnlyInSecond>("Game.OnlyInSecond").Constructor<>().Method("Which", &OnlyInSecond::Which);
#endif
}
