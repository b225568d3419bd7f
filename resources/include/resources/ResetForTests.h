#pragma once
// The one reset point of every class-wide state of resources/, for tests: the update (its
// strategies stopped first, its lists, callbacks and part table dropped), the downloads' default
// time-outs, the worker pool and the main-thread queue, the application hooks and the language,
// and the loading road (settings, cache, pools, the manager, the bundle dependency table).
// Test fixtures call it when they start and when they end, beside Engine::TestScope.
//
// Main thread, while no test work runs on other threads but the update's own (which it stops).

namespace QX {

// Puts every class-wide state of resources/ back to its start value.
void ResetForTests();

}  // namespace QX
