#pragma once
// The one reset point of every class-wide state of resources/, for tests: the update (its
// strategies stopped first, its lists, callbacks and part table dropped), the downloads' default
// time-outs and path limits, the worker pool and the main-thread queue, the application hooks
// and the language, and the loading road (settings, cache, pools, the manager, the bundle
// dependency table, the shader table). Test fixtures call it when they start and when they end,
// beside Engine::TestScope.
//
// The rule that keeps it whole: nothing here lists the fields. Every class-wide field of
// resources/ is declared with its start value through detail::ClassWide (see
// "resources/detail/ClassWide.h"), which registers its reset at the declaration, and every class
// whose threads write class-wide state registers its stop beside it (detail::ResetStop). A new
// field declared without ClassWide is refused by the resources tests. State a source file keeps
// to itself (a function-local static) belongs to its class's stop. Locks and constants are not
// state and are not registered.
//
// Main thread, while no test work runs on other threads but the update's own (which it stops).

namespace QX {

// Runs every registered stop, the update's before the workers', then puts every registered
// class-wide field back to its start value.
void ResetForTests();

}  // namespace QX
