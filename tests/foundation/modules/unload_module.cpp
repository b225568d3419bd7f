// A run-time module that the reflection tests load and unload again.

#include "foundation/RuntimeClasses.h"

namespace {
struct Passing {};
}  // namespace

TARVEX_MODULE_CLASSES { Tarvex::Help::Register<Passing>("Game.Passing").Constructor<>(); }
