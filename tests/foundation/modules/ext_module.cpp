// A run-time module loaded after libBar.so (built as libExt.so): Heavy derives from Bar's
// Unit, Heavier from Heavy, Heavy has a nested class, and Light stands on its own.

#include <string>

#include "bar_unit.h"
#include "foundation/RuntimeClasses.h"

namespace Ext {

struct Heavy : Bar::Unit {
    struct Wheel {};
    int Weight() const { return 40; }
};
struct Heavier : Heavy {};
struct Light {
    static std::string Name() { return "light"; }
};

}  // namespace Ext

TARVEX_MODULE_CLASSES {
    using namespace Tarvex::Help;
    Register<Ext::Heavy>("Ext.Heavy").Base<Bar::Unit>().Constructor<>().Method("Weight", &Ext::Heavy::Weight);
    Register<Ext::Heavy::Wheel>("Ext.Heavy+Wheel").Constructor<>();
    Register<Ext::Light>("Ext.Light").Constructor<>().Method("Name", &Ext::Light::Name);
}

TARVEX_MODULE_CLASSES { Tarvex::Help::Register<Ext::Heavier>("Ext.Heavier").Base<Ext::Heavy>().Constructor<>(); }
