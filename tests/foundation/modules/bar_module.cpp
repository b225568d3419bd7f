// A run-time module whose class another module takes as its base (built as libBar.so).

#include "bar_unit.h"
#include "foundation/RuntimeClasses.h"

TARVEX_MODULE_CLASSES {
    Tarvex::Help::Register<Bar::Unit>("Bar.Unit").Constructor<>().Method("Kind", &Bar::Unit::Kind);
}
