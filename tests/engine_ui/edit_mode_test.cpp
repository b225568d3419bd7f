// Destruction by mode: deferred to the end of the frame in play mode, at once in edit mode.

#include "UiTest.h"

namespace {

using namespace Engine;
using UiTests::UiTest;

struct ModeCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores and
    // must be unique in the table.
    const char* name;
    bool playing;
    bool goneAtOnce;
};

const ModeCase kModes[] = {{"PlayModeDefersToTheEndOfTheFrame", true, false}, {"EditModeDestroysAtOnce", false, true}};

class DestroyByMode : public UiTest, public testing::WithParamInterface<ModeCase> {};

TEST_P(DestroyByMode, DestroysTheWayTheModeWants) {
    // Starts from a copy of the current settings, so that only the platform and the playing flag
    // change.
    ApplicationSettings settings = Application::settings();
    settings.platform = RuntimePlatform::WindowsEditor;
    settings.isPlaying = GetParam().playing;
    Application::Configure(settings);
    auto material = Material::Create(UIShaders::Default(), "Copy");

    DestroyForMode(material);

    // A Ref to a destroyed object tests as false, so `!material` means that it is already gone.
    EXPECT_EQ(!material, GetParam().goneAtOnce);
    StepFrame(0.02);
    // By the end of a frame the object is gone in both modes.
    EXPECT_FALSE(material);
}

INSTANTIATE_TEST_SUITE_P(Modes, DestroyByMode, testing::ValuesIn(kModes),
                         [](const testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

// Pins the numbers themselves, since a renumbered flag would still compile. The combined values
// follow from the bits: 4 | 16 is 20, and with 32 added DontSave is 52.
TEST(HideFlagValues, AreTheStoredIntegers) {
    EXPECT_EQ(static_cast<int>(HideFlags::DontSaveInEditor), 4);
    EXPECT_EQ(static_cast<int>(HideFlags::DontSaveInBuild), 16);
    EXPECT_EQ(HideFlags::DontSaveInEditorAndBuild, HideFlags::DontSaveInEditor | HideFlags::DontSaveInBuild);
    EXPECT_EQ(static_cast<int>(HideFlags::DontSaveInEditorAndBuild), 20);
    EXPECT_EQ(static_cast<int>(HideFlags::DontUnloadUnusedAsset), 32);
    EXPECT_EQ(HideFlags::DontSave,
              HideFlags::DontSaveInEditor | HideFlags::DontSaveInBuild | HideFlags::DontUnloadUnusedAsset);
}

}  // namespace
