// Run-time modules whose registrations go wrong while they load, one way each (BAD_CASE):
// 1 a name twice in one block, 2 a base that is not registered, 3 a name twice in two blocks.

#include "foundation/RuntimeClasses.h"

namespace {
struct First {};
struct Shared {};
struct Second {};
struct Unlisted {};
struct Derived : Unlisted {};
}  // namespace

#if BAD_CASE == 1
TARVEX_MODULE_CLASSES {
    Tarvex::Help::Register<First>("Bad.First").Constructor<>();
    Tarvex::Help::Register<Shared>("Bad.Shared").Constructor<>();
    Tarvex::Help::Register<Second>("Bad.Shared").Constructor<>();
}
#elif BAD_CASE == 2
TARVEX_MODULE_CLASSES {
    Tarvex::Help::Register<First>("Bad.First").Constructor<>();
    Tarvex::Help::Register<Derived>("Bad.Derived").Base<Unlisted>().Constructor<>();
}
#else
TARVEX_MODULE_CLASSES {
    Tarvex::Help::Register<First>("Bad.First").Constructor<>();
    Tarvex::Help::Register<Shared>("Bad.Shared").Constructor<>();
}
TARVEX_MODULE_CLASSES {
    Tarvex::Help::Register<Second>("Bad.Second").Constructor<>();
    Tarvex::Help::Register<Shared>("Bad.Shared").Constructor<>();
}
#endif
