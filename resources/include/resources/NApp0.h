#pragma once
// Hooks that the game sets at start to tell the core about its setting. The core never
// assigns them: it reads F_codeModel (the worker limit) and IsEditorUpdate (the editor's
// normal update), and keeps the other two for the game.

#include <cstdint>
#include <functional>

#include "resources/detail/ClassWide.h"

namespace QX {

class NApp0 {
public:
    NApp0() = default;

    // Inside the editor, the normal update counts as needed only while this is true.
    static bool IsEditorUpdate;
    // The game's own restart hook.
    static std::function<void()> F_ResetGame;
    // The game's code model; 2 selects a single worker.
    static std::function<std::int32_t()> F_codeModel;
    // The game's platform number.
    static std::function<std::int32_t()> F_platID;
};

// The class-wide fields' start values, each registering its reset (see ResetForTests.h).
inline bool NApp0::IsEditorUpdate = detail::ClassWide<&NApp0::IsEditorUpdate>(false);
inline std::function<void()> NApp0::F_ResetGame = detail::ClassWide<&NApp0::F_ResetGame>();
inline std::function<std::int32_t()> NApp0::F_codeModel = detail::ClassWide<&NApp0::F_codeModel>();
inline std::function<std::int32_t()> NApp0::F_platID = detail::ClassWide<&NApp0::F_platID>();

}  // namespace QX
