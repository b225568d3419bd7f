/*
 * Checks a tree whose nodes are reached by a path of keys, and a dictionary whose values are
 * lists. Adding along a path creates the nodes in between, and lookups, deletions and try-style
 * reads follow the same paths. Both types rest on dictionary handles that can be shared, so
 * several tests hold a second handle to see what is shared, copied or kept alive.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/ODictList.h"
#include "foundation/ORoot.h"

using namespace Tarvex;
using namespace Tarvex::Collections;

namespace {

TEST(ORoot, PassedThroughNodesHoldDefaultsForNumbersAndNothingForText) {
    ORoot<std::string, int> numbers;
    numbers.Add(5, "a", "b");
    EXPECT_EQ(numbers.GetValue("a", "b"), 5);
    EXPECT_EQ(numbers.GetValue("a"), 0);
    EXPECT_TRUE(numbers.ContainsKey("a"));

    ORoot<std::string, std::string> texts;
    texts.Add("v", "a", "b");
    EXPECT_FALSE(texts.ContainsKey("a"));
    EXPECT_EQ(texts.GetValue("a"), "");
    texts.Add("", "e");
    EXPECT_TRUE(texts.ContainsKey("e"));  // empty text is a value

    ORoot<int, std::shared_ptr<int>> pointers;
    pointers.Add(std::make_shared<int>(1), 1, 2);
    EXPECT_FALSE(pointers.ContainsKey(1));
    EXPECT_TRUE(pointers.ContainsKey(1, 2));
}

TEST(ORoot, MissingPathsAndTheEmptyPath) {
    ORoot<std::string, int> tree;
    // Caught by hand because the message is checked too, and EXPECT_THROW looks only at the type.
    try {
        tree.GetValue("x");
        FAIL();
    } catch (const KeyNotFoundError& e) {
        EXPECT_STREQ(e.what(), "节点不存在");
    }
    EXPECT_THROW(tree.GetRoot("x"), KeyNotFoundError);
    EXPECT_EQ(&tree.GetRoot(), &tree);
    // The child map is made only when a child is added, and the failed lookups above must not
    // create it.
    EXPECT_TRUE(tree._data().IsNull());
    tree.Add(9);
    EXPECT_EQ(tree.GetValue(), 9);
    tree.Add(1, "p");
    tree.Add(2, "p");
    EXPECT_EQ(tree.GetValue("p"), 2);
    EXPECT_FALSE(tree._data().IsNull());
    EXPECT_EQ(tree.GetRoot("p").GetValue(), 2);

    int v = 42;
    EXPECT_FALSE(tree.TryGetValue(v, "q", "r"));
    EXPECT_EQ(v, 42);
    EXPECT_TRUE(tree.TryGetValue(v, "p"));
    EXPECT_EQ(v, 2);
    ORoot<std::string, std::string> texts;
    texts.Add("deep", "a", "b");
    std::string s = "kept";
    // The node exists but was only passed through, so it counts as having no value and s is left
    // alone.
    EXPECT_FALSE(texts.TryGetValue(s, "a"));
    EXPECT_EQ(s, "kept");
}

TEST(ORoot, DeleteKeyRemovesTheLastKeyWithItsSubtree) {
    ORoot<std::string, int> tree;
    tree.Add(1, "a");
    tree.Add(2, "a", "b");
    tree.Add(3, "a", "b", "c");
    tree.DeleteKey("a", "b");
    EXPECT_THROW(tree.GetValue("a", "b", "c"), KeyNotFoundError);
    EXPECT_EQ(tree.GetValue("a"), 1);
    // A path that does not exist and an empty path both change nothing; the latter does not clear
    // the tree.
    tree.DeleteKey("x", "y");
    tree.DeleteKey();
    EXPECT_EQ(tree.GetValue("a"), 1);
    tree.DeleteKey("a");
    EXPECT_THROW(tree.GetValue("a", "b"), KeyNotFoundError);
    tree.Add(4, "a", "b");
    EXPECT_EQ(tree.GetValue("a", "b"), 4);
    ORoot<std::shared_ptr<int>, int> byPointer;
    EXPECT_THROW(byPointer.Add(1, std::shared_ptr<int>()), ArgumentNullError);
}

TEST(ORoot, AMillionLevelsDeepTreeIsDestroyedWithoutOverflowingTheStack) {
    auto tree = std::make_unique<ORoot<int, int>>();
    ORoot<int, int>* node = tree.get();
    for (int level = 0; level < 1'000'000; ++level) {
        node->Add(level, level);
        node = &node->GetRoot(level);
    }
    EXPECT_EQ(node->GetValue(), 999'999);
    // The whole chain is freed here, so destruction that nested one call per level would need a
    // million frames.
    tree.reset();
}

TEST(ORoot, AChildMapHeldElsewhereOutlivesTheDestroyedNodeWithItsSubtree) {
    ORoot<std::string, int>::Children kept = nullptr;
    {
        ORoot<std::string, int> tree;
        tree.Add(7, "a", "b", "c");
        // Shares the child map, so tearing down the tree must stop at a map that someone else
        // still holds.
        kept = tree._data();
    }
    ASSERT_TRUE(kept.ContainsKey("a"));
    EXPECT_EQ(kept["a"]->GetValue("b", "c"), 7);
}

TEST(ODictList, MakesAListOnFirstUseAndSharesWhatItIsGiven) {
    ODictList<std::string, int> d;
    d.Add("empty");
    EXPECT_TRUE(d.ContainsKey("empty"));
    EXPECT_TRUE(d.Item("empty").empty());
    d.Add("k", 1);
    d.Add("k", 2, 3);
    EXPECT_EQ(d.Item("k"), (List<int>{1, 2, 3}));
    EXPECT_THROW(d.Item("none"), KeyNotFoundError);

    // Set stores the given list itself, so later changes show through. Add copies the items into a
    // list of its own.
    List<int> mine{7};
    d.Set("set", mine);
    mine.push_back(8);
    EXPECT_EQ(d.Item("set"), (List<int>{7, 8}));
    List<int> copied{1};
    d.Add("added", copied);
    copied.push_back(2);
    EXPECT_EQ(d.Item("added"), (List<int>{1}));
    d.Add("added", std::vector<int>{});
    EXPECT_EQ(d.Item("added"), (List<int>{1}));
    // Source and target are the same list here, so the items must be taken once, not chased as the
    // list grows.
    d.Add("added", d.Item("added"));
    EXPECT_EQ(d.Item("added"), (List<int>{1, 1}));

    Dictionary<std::string, List<int>> outside;
    // Takes over the given dictionary without copying it, so additions and removals are seen from
    // both sides.
    ODictList<std::string, int> adopted(outside);
    outside.Add("late", List<int>{5});
    EXPECT_TRUE(adopted.ContainsKey("late"));
    adopted._data.Remove("late");
    EXPECT_FALSE(outside.ContainsKey("late"));
}

}  // namespace
