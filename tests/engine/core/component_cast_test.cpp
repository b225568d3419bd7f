// Component casts and the lookups that use them: the answer of dynamic_cast for classes and for
// interfaces at any place in the object, for the first component of a kind and for later ones.

#include <string>
#include <vector>

#include "EngineTest.h"

namespace {

using namespace Engine;
using EngineTests::EngineTest;

class IFirst {
public:
    virtual ~IFirst() = default;
    virtual std::string First() const = 0;
};
class ISecond {
public:
    virtual ~ISecond() = default;
    virtual std::string Second() const = 0;
};

class Plain : public Behaviour {};
// The interfaces lie after the behaviour in the object, at offsets of their own.
class Both : public Behaviour, public IFirst, public ISecond {
public:
    explicit Both(std::string tag = "both") : tag(std::move(tag)) {}
    std::string First() const override { return tag + ".first"; }
    std::string Second() const override { return tag + ".second"; }
    std::string tag;
};
class Derived : public Both {
public:
    Derived() : Both("derived") {}
};

TEST_F(EngineTest, ComponentCastsAnswerAsDynamicCastForEveryKindAgainAndAgain) {
    auto go = GameObject::Create("Object");
    std::vector<Component*> components{go->transform(), go->AddComponent<Plain>().Get(), go->AddComponent<Both>().Get(),
                                       go->AddComponent<Derived>().Get(), go->AddComponent<Both>("again").Get()};
    for (int round = 0; round < 3; ++round)
        for (Component* c : components) {
            EXPECT_EQ(ComponentAs<IFirst>(c), dynamic_cast<IFirst*>(c));
            EXPECT_EQ(ComponentAs<ISecond>(c), dynamic_cast<ISecond*>(c));
            EXPECT_EQ(ComponentAs<Both>(c), dynamic_cast<Both*>(c));
            EXPECT_EQ(ComponentAs<Derived>(c), dynamic_cast<Derived*>(c));
            EXPECT_EQ(ComponentAs<Behaviour>(c), dynamic_cast<Behaviour*>(c));
        }
    EXPECT_EQ(ComponentAs<IFirst>(nullptr), nullptr);
}

TEST_F(EngineTest, LookupsByInterfaceGiveHandlesThatReachTheImplementingObject) {
    auto go = GameObject::Create("Object");
    go->AddComponent<Plain>();
    auto both = go->AddComponent<Both>();
    go->AddComponent<Derived>();

    auto seconds = go->GetComponents<ISecond>();

    ASSERT_EQ(seconds.size(), 2u);
    EXPECT_EQ(seconds[0]->Second(), "both.second");
    EXPECT_EQ(seconds[1]->Second(), "derived.second");
    EXPECT_EQ(go->GetComponent<IFirst>()->First(), "both.first");

    DestroyImmediate(both);

    EXPECT_FALSE(seconds[0]) << "the handle follows the object it was found on";
    EXPECT_TRUE(seconds[1]);
    EXPECT_EQ(go->GetComponent<IFirst>()->First(), "derived.first");
}

}  // namespace
