#pragma once
// Hooks that the game sets at start to tell the core about its setting. The core never
// assigns them: it reads F_codeModel (the worker limit) and IsEditorUpdate (the editor's
// normal update), and keeps the other two for the game.

#include <cstdint>
#include <functional>

namespace QX {

class NApp0 {
public:
    NApp0() = default;

    // Inside the editor, the normal update counts as needed only while this is true.
    static inline bool IsEditorUpdate = false;
    // The game's own restart hook.
    static inline std::function<void()> F_ResetGame;
    // The game's code model; 2 selects a single worker.
    static inline std::function<std::int32_t()> F_codeModel;
    // The game's platform number.
    static inline std::function<std::int32_t()> F_platID;
};

}  // namespace QX
