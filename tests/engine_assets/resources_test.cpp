// Packaged resources: source files in the application's resources folder, loaded by path and
// kind.

#include "engine/assets/Resources.h"
#include "AssetTest.h"

namespace AssetTests {
namespace {

using Engine::AssetKind;
using Engine::Material;
using Engine::Ref;
using Engine::Resources;
using Engine::Texture2D;

// Points the application at a resources folder under the test's directory and fills it with the
// shared source files. Resources is used through static calls, so its state has to be cleaned up
// between tests.
class ResourcesTest : public AssetTest {
protected:
    ResourcesTest() {
        // The order matters: resourcesPath is read after the settings are in place, and Write
        // needs root before the sources can be written.
        Engine::Application::Configure(Engine::ApplicationSettings::Under(dir / "app"));
        root = Engine::Application::resourcesPath();
        WriteAssetSources([this](const std::string& rel, const std::string& content) { Write(rel, content); });
        // The brace is never closed, so parsing fails. The file lies beside the good ones and must
        // not disturb their loading.
        Write("broken.material.txtpb", "shader: \"x\" property {");
    }
    // The kept objects are shared by the whole process. Without this, a later test could be handed
    // an object loaded from this test's folder.
    ~ResourcesTest() override { Resources::ClearCache(); }

    void Write(const std::string& relative, const std::string& content) {
        TestSupport::WriteFile(std::filesystem::path(root) / relative, content);
    }

    std::string root;
};

// Loads go by path and kind together, so the same path can give several objects: ui/icon is both a
// texture and a sprite.
TEST_F(ResourcesTest, LoadsEveryKindFromItsSourceFile) {
    auto icon = Resources::Load<Texture2D>("ui/icon");
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->name(), "ui/icon");
    EXPECT_EQ(icon->image().rgba, Pattern(6, 4).rgba);
    auto photo = Resources::Load<Texture2D>("ui/photo");
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->width(), 32);

    auto text = Resources::Load<Engine::TextAsset>("cfg/units");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), "{\"units\": 3}");
    auto clip = Resources::Load<Engine::AudioClip>("audio/click");
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->frequency(), 8000);
    EXPECT_EQ(clip->samples(), 800u);
    auto spin = Resources::Load<Engine::AnimationClip>("fx/spin");
    ASSERT_TRUE(spin);
    EXPECT_FLOAT_EQ(spin->frameRate(), 24);

    // References are other resources, named by their paths.
    auto sprite = Resources::Load<Engine::Sprite>("ui/icon");
    ASSERT_TRUE(sprite);
    // The sprite holds the very object loaded above, so a reference inside a resource is resolved
    // through the same kept objects as a direct load.
    EXPECT_EQ(sprite->texture(), icon);
    auto glow = Resources::Load<Material>("ui/glow");
    ASSERT_TRUE(glow);
    EXPECT_EQ(glow->GetTexture("_MainTex"), icon);
    ASSERT_TRUE(glow->shader());
    // This shader comes from the resources, where its name is its path; nothing was registered for
    // it.
    EXPECT_EQ(glow->shader(), Resources::Load<Engine::Shader>("UI/Glow"));
    EXPECT_FLOAT_EQ(glow->GetFloat("_Strength"), 2.5f);

    auto panel = Resources::Load<Engine::ObjectTemplate>("ui/panel");
    ASSERT_TRUE(panel);
    auto instance = panel->Instantiate();
    // Instantiating copies the object tree but shares its assets: the renderer refers to the same
    // material that a direct load returns.
    EXPECT_EQ(instance->GetComponent<Engine::MeshRenderer>()->sharedMaterials[0], glow);
    auto spinner = instance->transform()->GetChild(1)->gameObject();
    EXPECT_EQ(spinner->GetComponent<Engine::Animator>()->runtimeAnimatorController,
              Resources::Load<Engine::RuntimeAnimatorController>("fx/spin"));

    // Has to be set before the tree is loaded, since the loaded object must be a GameTree for the
    // typed load below to return it.
    Engine::BehaviorTreeAssetBase::SetFactory(
        [](std::string name) -> Ref<Engine::BehaviorTreeAssetBase> { return Engine::New<GameTree>(std::move(name)); });
    auto tree = Resources::Load<GameTree>("bdt/map1");
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->data(), "<tree root=\"Sequence\"/>");

    // Any kind: the first that exists in kind order.
    EXPECT_EQ(Resources::Load("ui/icon"), Engine::RefCast<Engine::Object>(icon));
    EXPECT_EQ(Resources::Load("ui/icon", AssetKind::Sprite), Engine::RefCast<Engine::Object>(sprite));
}

TEST_F(ResourcesTest, MaterialShaderFallsBackToTheRegistryThenANewShader) {
    auto registered = Engine::Shader::Create("App/Registered");
    // Registered before ui/plain is loaded, so that the material finds this shader when it looks
    // for one.
    Engine::Shader::Register(registered);
    auto plain = Resources::Load<Material>("ui/plain");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->shader(), registered);
    Write("ui/lost.material.txtpb", "shader: \"Nobody/Has\"");
    auto lost = Resources::Load<Material>("ui/lost");
    ASSERT_TRUE(lost && lost->shader());
    EXPECT_EQ(lost->shader()->name(), "Nobody/Has");
    // The shader made for the unknown name belongs to the material; it is not put in the registry.
    EXPECT_FALSE(Engine::Shader::Find("Nobody/Has"));
}

TEST_F(ResourcesTest, KeepsLoadedObjectsWhileTheyLive) {
    auto first = Resources::Load<Texture2D>("ui/icon");
    EXPECT_EQ(Resources::Load<Texture2D>("ui/icon"), first);
    EXPECT_EQ(Resources::Load("ui/icon", AssetKind::Texture), Engine::RefCast<Engine::Object>(first));
    // The test still holds its reference, so the object's memory is not gone, but a destroyed
    // object must not be handed out again. The next load has to read the file anew.
    Engine::DestroyImmediate(first);
    auto second = Resources::Load<Texture2D>("ui/icon");
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
}

// Two kinds of failure are kept apart: a well-formed path with nothing behind it fails silently,
// while a path of a forbidden form also logs a warning.
TEST_F(ResourcesTest, MissingAndOutsidePathsGiveNothing) {
    // Files that do exist, but outside the resources folder.
    TestSupport::WriteFile(std::filesystem::path(root).parent_path() / "outside.png",
                           AsText(Engine::EncodePng(Pattern(1, 1))));
    const std::string absolute = dir / "absolute";
    TestSupport::WriteFile(absolute + ".png", AsText(Engine::EncodePng(Pattern(1, 1))));

    Engine::ScopedLogCapture log;
    EXPECT_FALSE(Resources::Load<Texture2D>("ui/none"));
    EXPECT_FALSE(Resources::Load<Material>("ui/icon")) << "no material there";
    EXPECT_FALSE(Resources::Load<Texture2D>("ui/icon.png")) << "the path goes without its extension";
    EXPECT_FALSE(Resources::Load<Texture2D>(""));
    EXPECT_EQ(log->Count(Engine::LogLevel::Warning), 0u);

    // The form of the path is what is refused: ui/../ui/icon would lead to a file that exists
    // inside the folder. Six paths give six warnings, one for each.
    for (const std::string& path : {std::string("../outside"), absolute, std::string("ui/../ui/icon"),
                                    std::string("ui/./icon"), std::string("ui//icon"), std::string("ui\\icon")})
        EXPECT_FALSE(Resources::Load<Texture2D>(path)) << path;
    EXPECT_EQ(log->Count(Engine::LogLevel::Warning), 6u);
}

TEST_F(ResourcesTest, AFileThatDoesNotParseGivesNothingAndSaysWhy) {
    Engine::ScopedLogCapture log;
    EXPECT_FALSE(Resources::Load<Material>("broken"));
    // The file name is followed by the line of the error, which is 1 because the broken source is
    // a single line.
    EXPECT_TRUE(log->AnyContaining(Engine::LogLevel::Warning, "broken.material.txtpb: 1:"));
}

}  // namespace
}  // namespace AssetTests
