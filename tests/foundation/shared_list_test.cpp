#include <gtest/gtest.h>

#include <string>

#include "foundation/Dictionary.h"
#include "foundation/Errors.h"
#include "foundation/List.h"

using Tarvex::Dictionary;
using Tarvex::List;

TEST(SharedList, CopiesOfAHandleSeeEachOthersChanges) {
    List<int> a{1, 2};
    List<int> b = a;
    b.push_back(3);
    a[0] = 9;
    EXPECT_TRUE(a.SameAs(b));
    EXPECT_EQ(a.Items(), (std::vector<int>{9, 2, 3}));
    EXPECT_EQ(b.Count(), 3);

    List<int> c = a.Copy();
    c.push_back(4);
    EXPECT_FALSE(c.SameAs(a));
    EXPECT_EQ(a.size(), 3u);
    EXPECT_EQ(a, (List<int>{9, 2, 3}));
    EXPECT_NE(c, a);
}

TEST(SharedList, NullListThrowsOnEveryItemOperation) {
    List<std::string> null(nullptr);
    EXPECT_TRUE(null.IsNull());
    EXPECT_FALSE(List<std::string>().IsNull());
    EXPECT_THROW(null.size(), Tarvex::NullReferenceError);
    EXPECT_THROW(null.push_back("a"), Tarvex::NullReferenceError);
    EXPECT_THROW((void)null.begin(), Tarvex::NullReferenceError);
    EXPECT_EQ(null, List<std::string>::Null());
    EXPECT_NE(null, List<std::string>());
    EXPECT_TRUE(null.Copy().IsNull());
}

TEST(SharedList, PositionsAreChecked) {
    List<int> l{1, 2, 3};
    EXPECT_THROW(l[3], Tarvex::ArgumentOutOfRangeError);
    EXPECT_THROW(l.erase(std::size_t{3}), Tarvex::ArgumentOutOfRangeError);
    EXPECT_THROW(l.insert(std::size_t{4}, 0), Tarvex::ArgumentOutOfRangeError);
    l.insert(std::size_t{3}, 4);
    l.erase(std::size_t{0});
    EXPECT_EQ(l, (List<int>{2, 3, 4}));
    List<int> empty;
    EXPECT_THROW(empty.front(), Tarvex::ArgumentOutOfRangeError);
    EXPECT_THROW(empty.pop_back(), Tarvex::ArgumentOutOfRangeError);
}

TEST(SharedDictionary, EnumeratesInInsertionOrderAcrossSetAndRemove) {
    Dictionary<std::string, int> d;
    d.Add("c", 1);
    d.Add("a", 2);
    d.Add("b", 3);
    d.Set("a", 20);  // keeps its place
    d.Remove("c");
    d.Add("c", 4);  // goes to the end
    std::vector<std::pair<std::string, int>> seen;
    for (auto& [k, v] : d) seen.emplace_back(k, v);
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, int>>{{"a", 20}, {"b", 3}, {"c", 4}}));
}

TEST(SharedDictionary, AddLookUpAndErrors) {
    Dictionary<std::string, int> d{{"x", 1}};
    EXPECT_THROW(d.Add("x", 2), Tarvex::DuplicateKeyError);
    EXPECT_EQ(d["x"], 1);
    EXPECT_THROW(d["X"], Tarvex::KeyNotFoundError);  // letter case counts
    EXPECT_FALSE(d.TryAdd("x", 5));
    int v = -1;
    EXPECT_FALSE(d.TryGetValue("y", v));
    EXPECT_EQ(v, -1);
    EXPECT_TRUE(d.TryGetValue("x", v));
    EXPECT_EQ(v, 1);
    EXPECT_FALSE(d.Remove("y"));
    EXPECT_THROW((Dictionary<std::string, int>{{"a", 1}, {"a", 2}}), Tarvex::DuplicateKeyError);

    Dictionary<std::shared_ptr<int>, int> byPointer;
    EXPECT_THROW(byPointer.Add(nullptr, 1), Tarvex::ArgumentNullError);
}

TEST(SharedDictionary, HandlesShareAndVersionMarksEveryChange) {
    Dictionary<int, int> a;
    Dictionary<int, int> b = a;
    auto v0 = a.Version();
    b.Add(1, 1);
    EXPECT_TRUE(a.ContainsKey(1));
    EXPECT_NE(a.Version(), v0);
    auto v1 = a.Version();
    a.Set(1, 2);
    EXPECT_NE(a.Version(), v1);
    EXPECT_TRUE((a == Dictionary<int, int>{{1, 2}}));
    EXPECT_FALSE((a == Dictionary<int, int>{{1, 3}}));
    Dictionary<int, int> null(nullptr);
    EXPECT_THROW(null.Count(), Tarvex::NullReferenceError);
    EXPECT_TRUE((null == Dictionary<int, int>::Null()));
}
