// Shader re-binding of loaded object trees and the static marking before mesh combining.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/assets/Assets.h"
#include "engine/assets/Material.h"
#include "engine/ui/Image.h"
#include "resources/NResEx.h"

namespace {

using Engine::GameObject;
using Engine::Material;
using Engine::Ref;
using Engine::Shader;
using QX::NResEx;

class NResExTest : public testing::Test {
protected:
    NResExTest() { NResEx::_shaders.clear(); }
    ~NResExTest() override {
        NResEx::_shaders.clear();
        Shader::ClearRegistry();
    }

    static Ref<Shader> AppShader(const std::string& name) {
        auto shader = Shader::Create(name);
        Shader::Register(shader);
        return shader;
    }
    static Ref<GameObject> Child(const Ref<GameObject>& parent, const std::string& name) {
        auto child = GameObject::Create(name);
        child->transform()->SetParent(parent->transform());
        return child;
    }
    static std::vector<std::string> Names(const std::vector<Ref<GameObject>>& objects) {
        std::vector<std::string> names;
        for (const auto& o : objects) names.push_back(o->name());
        return names;
    }

    Engine::TestScope engine;
};

TEST_F(NResExTest, PrefixedNameFindsTheApplicationsShaderAndAMissingNameStandsForItself) {
    struct Case {
        std::string materialShader;
        std::string appShader;  // registered by the application ("" for none)
        bool getsAppShader;
    };
    const std::vector<Case> cases = {
        {"SysEx/UI/Default", "UI/Default", true},
        {"UI/Default", "UI/Default", true},
        {"SysEx/Custom/Glow", "", false},
        {"SysEx/Custom/Glow", "SysEx/Custom/Glow", false},  // the prefix is dropped before the lookup
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.materialShader + " / " + c.appShader);
        NResEx::_shaders.clear();
        Shader::ClearRegistry();
        Ref<Shader> app = c.appShader.empty() ? Ref<Shader>() : AppShader(c.appShader);
        auto own = Shader::Create(c.materialShader);
        EXPECT_EQ(NResEx::GetCheckShader(own), c.getsAppShader ? app : own);
        ASSERT_EQ(NResEx::_shaders.count(c.materialShader), 1u);
        EXPECT_EQ(NResEx::_shaders[c.materialShader], c.getsAppShader ? app : own);
    }
}

TEST_F(NResExTest, ANameSeenOnceIsNotLookedUpAgain) {
    auto bundled = Shader::Create("SysEx/Late");
    EXPECT_EQ(NResEx::GetCheckShader(bundled), bundled);
    AppShader("Late");  // registered only after the first sight of the name
    auto second = Shader::Create("SysEx/Late");
    EXPECT_EQ(NResEx::GetCheckShader(second), bundled);
}

TEST_F(NResExTest, ARememberedShaderThatWasDestroyedIsLookedUpAfresh) {
    auto bundled = Shader::Create("SysEx/Gone");
    EXPECT_EQ(NResEx::GetCheckShader(bundled), bundled);
    Engine::DestroyImmediate(bundled);
    auto app = AppShader("Gone");
    EXPECT_EQ(NResEx::GetCheckShader(Shader::Create("SysEx/Gone")), app);
}

TEST_F(NResExTest, SetTemplateShaderRebindsRendererSlotsAndProjectorsOfTheWholeTreeSkippingEmptySlots) {
    auto appA = AppShader("A");
    auto appB = AppShader("B");
    auto root = GameObject::Create("root");
    auto renderer = root->AddComponent<Engine::MeshRenderer>();
    auto first = Material::Create(Shader::Create("SysEx/A"), "first");
    auto third = Material::Create(Shader::Create("B"), "third");
    renderer->sharedMaterials = {first, Ref<Material>(), third};

    auto child = Child(root, "child");
    auto grandchild = Child(child, "grandchild");
    auto projector = grandchild->AddComponent<Engine::Projector>();
    auto projected = Material::Create(Shader::Create("SysEx/B"), "projected");
    projector->material = projected;
    auto bare = Child(root, "bare")->AddComponent<Engine::Projector>();  // no material

    NResEx::SetTemplateShader(root->transform());

    EXPECT_EQ(first->shader(), appA);
    EXPECT_FALSE(renderer->sharedMaterials[1]);
    EXPECT_EQ(third->shader(), appB);
    EXPECT_EQ(projected->shader(), appB);
    EXPECT_FALSE(bare->material);
}

TEST_F(NResExTest, AUIGraphicsMaterialIsRebound) {
    auto app = AppShader("UI/Glow");
    auto root = GameObject::Create("root");
    auto image = Child(root, "image")->AddComponent<Engine::UI::Image>();
    auto own = Material::Create(Shader::Create("SysEx/UI/Glow"), "glow");
    image->SetMaterial(own);
    auto plain = Child(root, "plain")->AddComponent<Engine::UI::Image>();  // the default material

    NResEx::SetTemplateShader(root->transform());

    EXPECT_EQ(own->shader(), app);
    EXPECT_EQ(image->material(), own);
    EXPECT_EQ(plain->material()->shader()->name(), "UI/Default");
}

TEST_F(NResExTest, ASharedMaterialIsChangedInPlaceForEveryUser) {
    auto app = AppShader("Shared");
    auto shared = Material::Create(Shader::Create("SysEx/Shared"));
    auto a = GameObject::Create("a");
    a->AddComponent<Engine::MeshRenderer>()->sharedMaterials = {shared};
    auto b = GameObject::Create("b");
    b->AddComponent<Engine::MeshRenderer>()->sharedMaterials = {shared};

    NResEx::SetTemplateShader(a->transform());
    EXPECT_EQ(b->GetComponent<Engine::Renderer>()->sharedMaterials[0]->shader(), app);
}

TEST_F(NResExTest, CombineStaticMeshsListsTheUnanimatedObjectsBelowTheParentDepthFirst) {
    auto controller = Engine::New<Engine::RuntimeAnimatorController>("walk");
    auto root = GameObject::Create("root");
    auto a = Child(root, "A");
    auto a1 = Child(a, "A1");
    auto b = Child(root, "B");
    b->AddComponent<Engine::Animator>()->runtimeAnimatorController = controller;
    auto b1 = Child(b, "B1");
    auto c = Child(root, "C");
    c->AddComponent<Engine::Animator>();  // no controller: counts as static

    auto list = NResEx::CombineStaticMeshs(root->transform());

    EXPECT_THAT(Names(list), testing::ElementsAre("A", "A1", "B1", "C"));
    EXPECT_FALSE(root->isStatic());
    EXPECT_FALSE(b->isStatic());
    for (const auto& o : {a, a1, b1, c}) EXPECT_TRUE(o->isStatic()) << o->name();
}

TEST_F(NResExTest, AnAnimatorWhoseControllerWasDestroyedCountsAsStatic) {
    auto controller = Engine::New<Engine::RuntimeAnimatorController>("gone");
    auto root = GameObject::Create("root");
    auto a = Child(root, "A");
    a->AddComponent<Engine::Animator>()->runtimeAnimatorController = controller;
    Engine::DestroyImmediate(controller);
    EXPECT_THAT(Names(NResEx::CombineStaticMeshs(root->transform())), testing::ElementsAre("A"));
}

}  // namespace

namespace {

TEST_F(NResExTest, ANullTreeOrShaderIsMisuseAndThrowsInvalidArgument) {
    EXPECT_THROW(NResEx::SetTemplateShader(nullptr), std::invalid_argument);
    EXPECT_THROW(NResEx::CombineStaticMeshs(nullptr), std::invalid_argument);
    EXPECT_THROW(NResEx::GetCheckShader(Ref<Shader>()), std::invalid_argument);
}

TEST_F(NResExTest, AMaterialWhoseShaderWasDestroyedIsLeftAsItIs) {
    AppShader("Gone");
    auto bundleShader = Shader::Create("SysEx/Gone");
    auto material = Material::Create(bundleShader, "orphan");
    auto root = GameObject::Create("root");
    root->AddComponent<Engine::MeshRenderer>()->sharedMaterials = {material};
    Engine::DestroyImmediate(bundleShader);

    NResEx::SetTemplateShader(root->transform());
    EXPECT_FALSE(material->shader());
}

}  // namespace
