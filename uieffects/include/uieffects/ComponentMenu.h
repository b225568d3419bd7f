#pragma once
// The components of this module as an editor's add-component menu offers them: each by its
// class name, all in one group under "UI". Data for tools that list or add components by name.
// Any thread.

#include <array>
#include <string_view>

namespace UIEffects {

struct ComponentMenuItem {
    std::string_view group;
    std::string_view className;
};

inline constexpr std::string_view kComponentMenuGroup = "UI";

inline constexpr std::array<ComponentMenuItem, 9> kComponentMenu{{
    {kComponentMenuGroup, "GraphicMaterialOverride"},
    {kComponentMenuGroup, "GraphicMaterialReplacer"},
    {kComponentMenuGroup, "GraphicPropertyOverrideColor"},
    {kComponentMenuGroup, "GraphicPropertyOverrideFloat"},
    {kComponentMenuGroup, "GraphicPropertyOverrideInt"},
    {kComponentMenuGroup, "GraphicPropertyOverrideRange"},
    {kComponentMenuGroup, "GraphicPropertyOverrideScaleAndOffset"},
    {kComponentMenuGroup, "GraphicPropertyOverrideTexture"},
    {kComponentMenuGroup, "GraphicPropertyOverrideVector"},
}};

}  // namespace UIEffects
