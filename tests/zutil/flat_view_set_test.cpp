#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "zutil/detail/FlatViewSet.h"

using QX::detail::FlatViewSet;

namespace {

// Keys that share long beginnings, as file paths do; their text outlives the set.
std::vector<std::string> Paths(int n) {
    std::vector<std::string> paths;
    for (int i = 0; i < n; ++i)
        paths.push_back("/data/app/files/data/" + std::to_string(i % 7) + "/f" + std::to_string(i) + ".bin");
    return paths;
}

}  // namespace

// Long runs of inserts and erases in a mixed order, checked against std::set after each step:
// growth, probe runs that wrap around the array, and removals from the middle of a run.
TEST(FlatViewSet, AgreesWithAnOrderedSetThroughInsertsAndErases) {
    const auto paths = Paths(300);
    struct Case {
        int keys;     // how many of the paths are used
        int percent;  // share of steps that insert
    };
    for (const Case c : {Case{5, 50}, Case{40, 60}, Case{300, 70}, Case{300, 30}}) {
        FlatViewSet set;
        std::set<std::string_view> model;
        std::uint32_t seed = 12345;
        for (int step = 0; step < 20000; ++step) {
            seed = seed * 1664525u + 1013904223u;
            const std::string_view key = paths[(seed >> 8) % static_cast<std::uint32_t>(c.keys)];
            if ((seed >> 24) % 100 < static_cast<std::uint32_t>(c.percent)) {
                const auto [stored, added] = set.Insert(key);
                ASSERT_EQ(added, model.insert(key).second) << key << " at step " << step;
                ASSERT_EQ(stored, key);
            } else {
                ASSERT_EQ(set.Erase(key), model.erase(key) == 1) << key << " at step " << step;
            }
            ASSERT_EQ(set.size(), model.size());
            ASSERT_EQ(set.empty(), model.empty());
        }
        for (int i = 0; i < c.keys; ++i)
            EXPECT_EQ(set.Contains(paths[static_cast<size_t>(i)]), model.count(paths[static_cast<size_t>(i)]) == 1)
                << i;
    }
}

TEST(FlatViewSet, AnEqualKeyGetsTheStoredOneBack) {
    FlatViewSet set;
    const std::string first = "a/b.bin", second = "a/b.bin";
    EXPECT_TRUE(set.Insert(first).second);
    const auto [stored, added] = set.Insert(second);
    EXPECT_FALSE(added);
    EXPECT_EQ(stored.data(), first.data()) << "the view of the key that was added";
    EXPECT_TRUE(set.Erase(second)) << "erased by equal text";
    EXPECT_FALSE(set.Contains(first));
    EXPECT_FALSE(set.Erase(first));
}

// A caller that keeps a key's hash from its Insert finds and removes the key with it, as the
// text alone would.
TEST(FlatViewSet, AKeptHashServesAsTheTextDoes) {
    const auto paths = Paths(200);
    FlatViewSet set;
    std::vector<std::size_t> hashes;
    for (const auto& p : paths) {
        hashes.push_back(FlatViewSet::Hash(p));
        EXPECT_TRUE(set.Insert(p, hashes.back()).second) << p;
    }
    for (size_t i = 0; i < paths.size(); ++i) EXPECT_FALSE(set.Insert(paths[i]).second) << paths[i];
    for (size_t i = 0; i < paths.size(); i += 2) EXPECT_TRUE(set.Erase(paths[i], hashes[i])) << paths[i];
    for (size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(set.Contains(paths[i]), i % 2 == 1) << paths[i];
    EXPECT_EQ(set.size(), paths.size() / 2);
}

TEST(FlatViewSet, ClearEmptiesItAndItStaysUsable) {
    const auto paths = Paths(100);
    FlatViewSet set;
    for (const auto& p : paths) set.Insert(p);
    EXPECT_EQ(set.size(), paths.size());
    set.clear();
    EXPECT_TRUE(set.empty());
    for (const auto& p : paths) EXPECT_FALSE(set.Contains(p)) << p;
    EXPECT_TRUE(set.Insert(paths[3]).second);
    EXPECT_TRUE(set.Contains(paths[3]));
    EXPECT_TRUE(set.Insert("").second) << "an empty key is a key";
    EXPECT_TRUE(set.Contains(""));
    EXPECT_EQ(set.size(), 2u);
}
