/*
 * Checks containers that enumerate their keys in the order they were first added, while look-ups
 * by key stay right as entries come and go. The Dict and LockDict cases change the container
 * through its methods and then compare the contents of its _data, order included. The last two
 * cases work on OrderedMap directly: one pins down what its iterators let a caller change, the
 * other runs long mixes of stores and erasures against a plain list. A small case for ZRow sits
 * between them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "zutil/Dict.h"
#include "zutil/LockDict.h"
#include "zutil/ZRow.h"

using QX::Dict;

namespace {

// Copies the entries in enumeration order. Comparing vectors checks the order as well as the
// contents, which a comparison of key sets would miss.
template <typename Map>
std::vector<std::pair<std::string, int>> Pairs(const Map& map) {
    return {map.begin(), map.end()};
}

using P = std::vector<std::pair<std::string, int>>;

}  // namespace

TEST(DictTest, EnumeratesInInsertionOrderAndReplacedKeyKeepsItsPlace) {
    Dict<std::string, int> dict;
    EXPECT_EQ(dict.Count(), 0u);
    EXPECT_TRUE(Pairs(dict._data).empty());

    dict.Add("c", 1);
    dict.Add("a", 2);
    dict.Add("b", 3);
    // The key exists, so only its value changes: "a" stays second and the count stays 3.
    dict.Add("a", 20);
    EXPECT_EQ(Pairs(dict._data), (P{{"c", 1}, {"a", 20}, {"b", 3}}));
    EXPECT_EQ(dict.Count(), 3u);
    EXPECT_EQ(dict["a"], 20);
}

TEST(DictTest, RemoveKeepsTheOrderOfTheRestAndLookUpsStayRight) {
    Dict<std::string, int> dict;
    for (int i = 0; i < 6; ++i) dict.Add("k" + std::to_string(i), i);
    EXPECT_TRUE(dict.Remove("k1"));
    EXPECT_TRUE(dict.Remove("k4"));
    // The key went with the call before, so a second removal reports false.
    EXPECT_FALSE(dict.Remove("k4"));
    EXPECT_EQ(Pairs(dict._data), (P{{"k0", 0}, {"k2", 2}, {"k3", 3}, {"k5", 5}}));
    // Every key after a removed one is still found with its own value.
    for (int i : {0, 2, 3, 5}) EXPECT_EQ(dict["k" + std::to_string(i)], i);
    EXPECT_FALSE(dict.ContainsKey("k1"));

    dict.Add("k1", 10);  // a key added again goes last
    // k5 was never removed, so it keeps its place ahead of the k1 that was just added again.
    dict.Add("k5", 50);
    EXPECT_EQ(Pairs(dict._data), (P{{"k0", 0}, {"k2", 2}, {"k3", 3}, {"k5", 50}, {"k1", 10}}));
}

TEST(DictTest, AbsentKeyGivesNothing) {
    Dict<int, std::string> dict;
    dict.Add(7, "seven");
    EXPECT_EQ(dict[7], "seven");
    EXPECT_EQ(dict[8], std::nullopt);
    // A recognisable value, to show that a failed TryGet leaves the output argument as it was.
    std::string out = "untouched";
    EXPECT_FALSE(dict.TryGet(8, out));
    EXPECT_EQ(out, "untouched");
    EXPECT_TRUE(dict.TryGet(7, out));
    EXPECT_EQ(out, "seven");
    EXPECT_TRUE(dict.ContainsKey(7));
    // Still absent after dict[8] and TryGet(8): unlike operator[] of std::map, looking a key up
    // does not add it.
    EXPECT_FALSE(dict.ContainsKey(8));

    dict.Clear();
    EXPECT_EQ(dict.Count(), 0u);
    EXPECT_EQ(dict[7], std::nullopt);
    dict.Add(8, "eight");  // usable after Clear
    EXPECT_EQ(dict[8], "eight");
}

TEST(DictTest, LockDictBasics) {
    QX::LockDict<std::string, int> dict;
    EXPECT_EQ(dict.Count(), 0u);
    dict.Add("b", 1);
    dict.Add("a", 2);
    dict.Add("b", 3);
    EXPECT_EQ(Pairs(dict._data), (P{{"b", 3}, {"a", 2}}));
    int out = 0;
    EXPECT_TRUE(dict.TryGet("b", out));
    EXPECT_EQ(out, 3);
    EXPECT_FALSE(dict.TryGet("z", out));
    EXPECT_TRUE(dict.ContainsKey("a"));
    // Emptied behind the methods' back: ContainsKey has to answer from _data itself and not from a
    // separate record of keys.
    dict._data.clear();
    EXPECT_FALSE(dict.ContainsKey("a"));
    dict.Add("c", 4);
    dict.Clear();
    EXPECT_EQ(dict.Count(), 0u);
}

TEST(DictTest, ZRowHoldsItsThreeValues) {
    QX::ZRow<std::string, int, std::vector<int>> row("key", 5, {1, 2});
    EXPECT_EQ(row.K, "key");
    EXPECT_EQ(row.V, 5);
    EXPECT_EQ(row.V2, (std::vector<int>{1, 2}));
}

TEST(DictTest, KeysCannotBeAssignedThroughTheMap) {
    // A key changed in place would no longer match the index that finds it.
    using Map = QX::OrderedMap<std::string, int>;
    // The doubled parentheses make decltype give the reference type of the expression, const
    // included. With single ones the check on second would see a plain int, which can't be
    // assigned to as a temporary.
    static_assert(!std::is_assignable_v<decltype((std::declval<Map&>().begin()->first)), std::string>);
    static_assert(std::is_assignable_v<decltype((std::declval<Map&>().begin()->second)), int>);

    Map map;
    for (int i = 0; i < 4; ++i) map.insert_or_assign("k" + std::to_string(i), i);
    map.erase("k0");
    // With k0 erased, the first entry is k1, so this writes 10 to k1.
    map.begin()->second = 10;
    EXPECT_EQ(Pairs(map), (P{{"k1", 10}, {"k2", 2}, {"k3", 3}}));
    for (int i : {2, 3}) EXPECT_EQ(map.find("k" + std::to_string(i))->second, i);
}

TEST(DictTest, AnOrderedMapAgreesWithAPlainMapThroughGrowthAndErasures) {
    // Many keys (the index grows several times and its probes collide), erased from the front,
    // the middle and the back, stored again, with a plain list of pairs as the reference.
    for (int keys : {1, 7, 100, 5000}) {
        QX::OrderedMap<std::string, int> map;
        std::vector<std::pair<std::string, int>> reference;
        // Applies one store to both containers. insert_or_assign must return true just when the
        // list did not hold the key yet.
        auto store = [&](const std::string& k, int v) {
            auto it = std::find_if(reference.begin(), reference.end(), [&](const auto& p) { return p.first == k; });
            const bool added = it == reference.end();
            if (added)
                reference.emplace_back(k, v);
            else
                it->second = v;
            EXPECT_EQ(map.insert_or_assign(k, v), added) << k;
        };
        // Like store, for removal: the map's erase returns the number of entries removed, 0 or 1.
        auto erase = [&](const std::string& k) {
            auto it = std::find_if(reference.begin(), reference.end(), [&](const auto& p) { return p.first == k; });
            const size_t expected = it == reference.end() ? 0 : 1;
            if (it != reference.end()) reference.erase(it);
            EXPECT_EQ(map.erase(k), expected) << k;
        };
        for (int i = 0; i < keys; ++i) store("ab/unit_" + std::to_string(i) + ".ab", i);
        for (int i = 0; i < keys; i += 3) erase("ab/unit_" + std::to_string(i) + ".ab");
        erase("absent");
        // With 7 keys, erasing 0, 3 and 6 leaves 1, 2, 4, 5. This step changes 2 and 4 in place
        // and appends 0 and 6, giving 1, 2, 4, 5, 0, 6. The next loop erases 6 and 1, leaving 2,
        // 4, 5, 0.
        for (int i = 0; i < keys; i += 2) store("ab/unit_" + std::to_string(i) + ".ab", -i);
        for (int i = keys - 1; i >= 0; i -= 5) erase("ab/unit_" + std::to_string(i) + ".ab");

        // Has to stop the test on a mismatch, because the loop below indexes the list by the map's
        // position and could run past its end.
        ASSERT_EQ(map.size(), reference.size()) << keys;
        size_t at = 0;
        for (const auto& [k, v] : map) {
            EXPECT_EQ(k, reference[at].first) << keys << " at " << at;
            EXPECT_EQ(v, reference[at].second) << keys << " at " << at;
            ++at;
        }
        // Goes ten past the last key, so names that were never stored are looked up too.
        for (int i = 0; i < keys + 10; ++i) {
            const std::string k = "ab/unit_" + std::to_string(i) + ".ab";
            auto it = std::find_if(reference.begin(), reference.end(), [&](const auto& p) { return p.first == k; });
            ASSERT_EQ(map.contains(k), it != reference.end()) << keys << " " << k;
            if (it != reference.end()) EXPECT_EQ(map.find(k)->second, it->second) << keys << " " << k;
        }
        const QX::OrderedMap<std::string, int> copy = map;  // a copy finds what the original finds
        for (const auto& [k, v] : reference) EXPECT_EQ(copy.find(k)->second, v) << keys << " " << k;
        map.clear();
        // With one key the final erase loop leaves nothing, and front() on an empty vector is
        // undefined, hence the stand-by key.
        EXPECT_FALSE(map.contains(reference.empty() ? "x" : reference.front().first));
        map.insert_or_assign("again", 1);
        EXPECT_EQ(map.find("again")->second, 1);
    }
}
