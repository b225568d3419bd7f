// Named scene objects: the lists filled as a scene stores them, the map built when the engine
// creates the component, and what Add, Init and destruction change.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Engine.h"
#include "foundation/OSceneObjectConfig.h"

namespace {

using Engine::GameObject;
using Engine::Ref;
using Tarvex::List;
using Tarvex::Collections::OSceneObjectConfig;

class OSceneObjectConfigTest : public testing::Test {
protected:
    Ref<GameObject> Object(const std::string& name) { return GameObject::Create(name); }

    // A component on a new active object, made with the stored lists (its Awake runs Init).
    Ref<OSceneObjectConfig> Config(List<std::string> keys, List<Ref<GameObject>> objects) {
        return GameObject::Create("config")->AddComponent<OSceneObjectConfig>(std::move(keys), std::move(objects));
    }

    Engine::TestScope engine;
};

TEST_F(OSceneObjectConfigTest, CreationBuildsTheMapFromTheStoredLists) {
    auto a = Object("a"), b = Object("b");
    auto config = Config({"a", "b"}, {a, b});
    EXPECT_EQ((*config)["a"], a);
    EXPECT_EQ((*config)["b"], b);
    EXPECT_EQ(config->Count(), 2);
    EXPECT_TRUE(config->Has("a"));
    EXPECT_TRUE(config->Has("b"));
    EXPECT_FALSE(config->Has("A"));  // names compare exactly
    EXPECT_THROW((*config)["c"], Tarvex::KeyNotFoundError);
}

TEST_F(OSceneObjectConfigTest, AddShowsInTheListsAtOnceAndInTheMapAfterInit) {
    auto config = Config({"a", "b"}, {Object("a"), Object("b")});
    auto keys = config->Keys();
    auto c = Object("c");
    config->Add("c", c);
    EXPECT_EQ(config->Count(), 3);
    EXPECT_THAT(keys.Items(), testing::ElementsAre("a", "b", "c"));  // the list itself
    EXPECT_EQ(config->Objects().Count(), 3);
    EXPECT_FALSE(config->Has("c"));
    EXPECT_THROW((*config)["c"], Tarvex::KeyNotFoundError);
    config->Init();
    EXPECT_TRUE(config->Has("c"));
    EXPECT_EQ((*config)["c"], c);
}

TEST_F(OSceneObjectConfigTest, ADestroyedObjectStaysInTheMapButIsNoLongerThere) {
    auto a = Object("a");
    auto config = Config({"a"}, {a});
    Engine::DestroyImmediate(a);
    EXPECT_FALSE(config->Has("a"));
    EXPECT_NO_THROW((*config)["a"]);
    EXPECT_FALSE((*config)["a"]);
}

TEST_F(OSceneObjectConfigTest, InitFailsAtTheFirstBadNameKeepingTheEntriesBeforeIt) {
    auto config = GameObject::Create("config")->AddComponent<OSceneObjectConfig>();
    auto a = Object("a"), b = Object("b"), c = Object("c");
    config->Add("a", a);
    config->Add("b", b);
    config->Add("a", c);
    EXPECT_THROW(config->Init(), Tarvex::DuplicateKeyError);
    EXPECT_EQ((*config)["a"], a);
    EXPECT_EQ((*config)["b"], b);

    config->Keys().clear();
    config->Objects().clear();
    config->Add("x", a);
    config->Add("y", b);
    config->Keys().push_back("z");  // three names, two objects
    EXPECT_THROW(config->Init(), Tarvex::ArgumentOutOfRangeError);
    EXPECT_TRUE(config->Has("x"));
    EXPECT_TRUE(config->Has("y"));
    EXPECT_FALSE(config->Has("z"));
    EXPECT_FALSE(config->Has("a"));  // the map was emptied first
}

TEST_F(OSceneObjectConfigTest, ObjectsBeyondTheLastNameAreIgnored) {
    auto config = Config({"a", "b"}, {Object("a"), Object("b"), Object("c")});
    EXPECT_EQ(config->Count(), 2);
    EXPECT_TRUE(config->Has("b"));
}

TEST_F(OSceneObjectConfigTest, BeforeTheFirstInitTheLookupsFail) {
    auto holder = GameObject::Create("holder");
    holder->SetActive(false);  // no Awake while inactive
    auto config = holder->AddComponent<OSceneObjectConfig>(List<std::string>{"a"}, List<Ref<GameObject>>{Object("a")});
    EXPECT_THROW(config->Has("a"), Tarvex::NullReferenceError);
    EXPECT_THROW((*config)["a"], Tarvex::NullReferenceError);
    EXPECT_EQ(config->Count(), 1);
    holder->SetActive(true);
    EXPECT_TRUE(config->Has("a"));
}

}  // namespace
