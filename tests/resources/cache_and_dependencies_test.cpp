/*
 * Checks the NResBase cache and the loading of bundles with the bundles they need. Objects go in
 * through AddRes and come out through GetAB or GetRes, while NRes_AB_Txt turns a dependency table
 * into an ordered list that NRes_LoadAB queues on the load manager. The tests write to the
 * class-wide maps _data and _data1 directly, so a test that loads twice has to clear or replace
 * them in between. Queued loads move on only when Frames is called, which lets a test look at the
 * state before and after.
 */
#include <gtest/gtest.h>

#include "ResourceFixtures.h"
#include "ResourcesTest.h"
#include "engine/assets/Assets.h"
#include "engine/bundles/AssetBundle.h"
#include "resources/NRes_LoadAB.h"

using QX::NRes_AB_Txt;
using QX::NRes_LoadAB;
using QX::NResBase;

using ResourceCache = ResourcesTest;

TEST_F(ResourceCache, NothingAndDestroyedObjectsAreNotStored) {
    NResBase::AddRes("a", {});
    auto texture = Engine::Texture2D::Create(1, 1);
    Engine::DestroyImmediate(texture);
    NResBase::AddRes("b", texture);
    EXPECT_FALSE(NResBase::GetAB("a"));
    EXPECT_FALSE(NResBase::GetAB("b"));
    // GetAB gives nothing for an absent key and for an empty entry alike, so the map itself is
    // checked.
    EXPECT_TRUE(NResBase::_data.empty());
}

// GetAB returns the object as stored. GetRes goes one step further for a bundle and returns its
// main asset, or nothing when none was set: n.ab holds a template "n" but names no main asset.
TEST_F(ResourceCache, BundlesHandTheirMainAssetOtherObjectsThemselves) {
    ResourceFixtures::WriteBundle(root / "m.ab", "m", "m");
    ResourceFixtures::WriteBundle(root / "n.ab", "n");
    auto withMain = Engine::AssetBundle::LoadFromFile(root / "m.ab");
    auto withoutMain = Engine::AssetBundle::LoadFromFile(root / "n.ab");
    ASSERT_TRUE(withMain && withoutMain);
    NResBase::AddRes("ab/m.ab", withMain);
    NResBase::AddRes("ab/n.ab", withoutMain);
    EXPECT_EQ(NResBase::GetAB("ab/m.ab"), withMain);
    EXPECT_TRUE(Engine::RefCast<Engine::ObjectTemplate>(NResBase::GetRes("ab/m.ab")));
    EXPECT_EQ(NResBase::GetAB("ab/n.ab"), withoutMain);
    EXPECT_FALSE(NResBase::GetRes("ab/n.ab"));

    auto texture = Engine::Texture2D::Create(1, 1);
    NResBase::AddRes("t", texture);
    EXPECT_EQ(NResBase::GetAB("t"), texture);
    EXPECT_EQ(NResBase::GetRes("t"), texture);
}

// A live entry wins over a later store under the same key; once its object is destroyed, the key
// can be filled again.
TEST_F(ResourceCache, ASecondStoreReplacesOnlyADestroyedEntry) {
    auto first = Engine::Texture2D::Create(1, 1, "first");
    auto second = Engine::Texture2D::Create(1, 1, "second");
    NResBase::AddRes("t", first);
    NResBase::AddRes("t", second);
    EXPECT_EQ(NResBase::GetAB("t"), first);
    Engine::DestroyImmediate(first);
    NResBase::AddRes("t", second);
    EXPECT_EQ(NResBase::GetAB("t"), second);
}

TEST_F(ResourceCache, UnloadingBundlesTexturesAndOtherObjects) {
    ResourceFixtures::WriteBundle(root / "ui/main.ab", "ui/main", "ui/main");
    auto bundle = Engine::AssetBundle::LoadFromFile(root / "ui/main.ab");
    auto tmpl = Engine::RefCast<Engine::ObjectTemplate>(bundle->mainAsset());
    NResBase::AddRes("ab/ui/main.ab", bundle);
    NResBase::Unload("ab/not/cached.ab", true);  // nothing happens
    std::vector<std::string> list{"ui/main.ab"};
    // The list names bundles without the folder of the cache key: "ui/main.ab" removes the entry
    // "ab/ui/main.ab". A null list is accepted and does nothing.
    NResBase::UnloadList(&list, false);
    NResBase::UnloadList(nullptr, false);
    EXPECT_FALSE(bundle) << "the bundle is unloaded";
    EXPECT_TRUE(tmpl) << "and what was made from it stays";
    EXPECT_FALSE(NResBase::GetAB("ab/ui/main.ab"));

    NResBase::IsEditor = true;
    auto texture = Engine::Texture2D::Create(1, 1);
    auto clip = Engine::AnimationClip::Create("c", 1);
    NResBase::AddRes("t", texture);
    NResBase::AddRes("c", clip);
    NResBase::Unload("t", false);
    NResBase::Unload("c", false);
    EXPECT_FALSE(texture) << "textures are destroyed in the editor too";
    EXPECT_TRUE(clip) << "other objects are left alone in the editor";
    // The clip's entry is gone too, although the clip itself lives on.
    EXPECT_TRUE(NResBase::_data.empty());

    // The clip survived the unload above, so it can be stored again; outside the editor UnloadAll
    // destroys it.
    NResBase::IsEditor = false;
    NResBase::AddRes("c", clip);
    NResBase::UnloadAll();
    EXPECT_FALSE(clip);
    EXPECT_TRUE(NResBase::_data.empty());
}

using BundleDependencies = ResourcesTest;

TEST_F(BundleDependencies, DepthFirstEachOnceCyclesEnd) {
    NRes_AB_Txt::_data1.clear();
    EXPECT_EQ(NRes_AB_Txt::Get("a.ab"), (std::vector<std::string>{"a.ab"}));
    // Rows may end in "\r\n" or "\n", and blank rows are skipped. For a.ab the walk meets c.ab
    // below b.ab first, so the direct need of a.ab on c.ab adds nothing.
    EXPECT_TRUE(NRes_AB_Txt::ParseTable("a.ab:b.ab,c.ab\r\nb.ab:c.ab\r\n\r\nx.ab:y.ab\ny.ab:x.ab\n"));
    EXPECT_EQ(NRes_AB_Txt::Get("a.ab"), (std::vector<std::string>{"a.ab", "b.ab", "c.ab"}));
    EXPECT_EQ(NRes_AB_Txt::Get("x.ab"), (std::vector<std::string>{"x.ab", "y.ab"}));
    // A bad row refuses the whole text, the rows before it included.
    std::string why;
    EXPECT_FALSE(NRes_AB_Txt::ParseTable("z.ab:a.ab\nno colon here", &why));
    EXPECT_EQ(why, "dependency row without \"bundle:\": no colon here");
    EXPECT_EQ(NRes_AB_Txt::Get("z.ab"), (std::vector<std::string>{"z.ab"}));
    bool called = false;
    // No frame is stepped here, so the callback has to run before Init returns.
    NRes_AB_Txt::Init([&] { called = true; });
    EXPECT_TRUE(called);
    NRes_AB_Txt::_data1.clear();
}

TEST_F(BundleDependencies, LongChainsAndSharedNeedsWalkDepthFirstEachOnce) {
    NRes_AB_Txt::_data1.clear();
    // Shared needs and a way back to the start: the bundle first, each need with its own needs
    // before the next need, a bundle reached again keeps its first place.
    NRes_AB_Txt::_data1 = {
        {"a", {"b", "c", "d"}}, {"b", {"e", "c"}}, {"c", {"f"}}, {"d", {"a", "e"}}, {"e", {"f", "g"}}};
    // From a: b, then its need e with f and g, then c, whose f is already listed. Back at a, c is
    // known and d comes last; the needs of d, a and e, are known too.
    EXPECT_EQ(NRes_AB_Txt::Get("a"), (std::vector<std::string>{"a", "b", "e", "f", "g", "c", "d"}));
    EXPECT_EQ(NRes_AB_Txt::Get("d"), (std::vector<std::string>{"d", "a", "b", "e", "f", "g", "c"}));
    // A chain far longer than any call stack could walk link by link, ending in a cycle.
    const int links = 400000;
    NRes_AB_Txt::_data1.clear();
    // Each link also needs b0, so the way back to the start is met at every step. The last name,
    // b400000, has no row of its own, hence links + 1 names.
    for (int i = 0; i < links; ++i) NRes_AB_Txt::_data1["b" + std::to_string(i)] = {"b" + std::to_string(i + 1), "b0"};
    const auto list = NRes_AB_Txt::Get("b0");
    ASSERT_EQ(list.size(), static_cast<size_t>(links + 1));
    // Samples every 39989th place; the last place is checked on its own below.
    for (int i = 0; i <= links; i += 39989) EXPECT_EQ(list[static_cast<size_t>(i)], "b" + std::to_string(i));
    EXPECT_EQ(list.back(), "b" + std::to_string(links));
    NRes_AB_Txt::_data1.clear();
}

TEST_F(BundleDependencies, LoadsDeepestFirstAndEndsOnceAfterTheLastReport) {
    NRes_AB_Txt::_data1 = {{"a.ab", {"b.ab", "c.ab"}}, {"b.ab", {"c.ab"}}};
    ResourceFixtures::WriteBundle(Streaming("ab/a.ab"), "a");
    ResourceFixtures::WriteBundle(Streaming("ab/c.ab"), "c");
    TestSupport::WriteFile(Streaming("ab/b.ab"), "broken");  // a failed load counts too
    int ends = 0;
    auto list = NRes_LoadAB::Load_G("a.ab", [&] { ++ends; });
    EXPECT_EQ(list, (std::vector<std::string>{"a.ab", "b.ab", "c.ab"}));
    std::vector<std::string> asked;
    // Read before the first frame, while the requests still wait in the queue. Their order is the
    // reverse of the list, so that a bundle's needs are asked for before the bundle.
    for (const auto& d : QX::NRes_LoadM::I->_data) asked.push_back(d->_path);
    EXPECT_EQ(asked, (std::vector<std::string>{"ab/c.ab", "ab/b.ab", "ab/a.ab"}));
    Frames(4);
    EXPECT_EQ(ends, 1);
    EXPECT_TRUE(NResBase::GetAB("ab/a.ab"));
    EXPECT_FALSE(NResBase::GetAB("ab/b.ab"));

    int cachedEnds = 0;
    // b.ab is left out of the table because its failed load cached nothing; a.ab and c.ab are both
    // cached by the run above.
    NRes_AB_Txt::_data1 = {{"a.ab", {"c.ab"}}};
    NRes_LoadAB::Load_G("a.ab", [&] { ++cachedEnds; });
    EXPECT_EQ(cachedEnds, 1) << "every bundle cached: the end comes before Load returns";
    NRes_AB_Txt::_data1.clear();
}

TEST_F(BundleDependencies, LoadsStartedByPlainObjectsEndOnceAfterTheObjectIsGone) {
    NRes_AB_Txt::_data1 = {{"a.ab", {"b.ab"}}};
    ResourceFixtures::WriteBundle(Streaming("ab/a.ab"), "a");
    ResourceFixtures::WriteBundle(Streaming("ab/b.ab"), "b");
    struct Owner {
        NRes_LoadAB loader;
    };
    for (const char* form : {"stack", "member", "new"}) {
        // Without this the second form would find the bundles of the first in the cache, and its
        // end would come before the check for 0.
        NResBase::_data.clear();
        int ends = 0;
        std::vector<std::string> list;
        if (std::string(form) == "stack") {
            NRes_LoadAB loader;
            list = loader.Load("a.ab", [&] { ++ends; });
        } else if (std::string(form) == "member") {
            Owner owner;
            list = owner.loader.Load("a.ab", [&] { ++ends; });
        } else {
            auto* loader = new NRes_LoadAB();
            list = loader->Load("a.ab", [&] { ++ends; });
            delete loader;
        }
        EXPECT_EQ(list, (std::vector<std::string>{"a.ab", "b.ab"})) << form;
        // The loader is already destroyed here and the end is still to come, so the frames below
        // deliver it without the object.
        EXPECT_EQ(ends, 0) << form;
        Frames(4);
        EXPECT_EQ(ends, 1) << form;
        EXPECT_TRUE(NResBase::GetAB("ab/a.ab")) << form;
    }
    NRes_AB_Txt::_data1.clear();
}
