/*
 * Checks the list helpers: splitting text into typed lists, joining lists into text, cutting
 * windows, filtering, converting, building dictionaries, removing repeats and searching by halves.
 * Copies of a List share their items, so some tests keep a second handle to see whether a helper
 * worked in place or left its target alone. Callbacks often record their calls, because the order
 * and number of calls are checked along with the results.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "foundation/OList.h"

using namespace Tarvex;
using namespace Tarvex::Collections;

namespace {

using Strings = List<std::string>;
using Ints = List<int>;

TEST(OList, CreateListFromTextConvertsEachPiece) {
    EXPECT_EQ(OList::CreateList<int>("1,,2", ",", SplitOption::DropEmpty), (Ints{1, 2}));
    // The kept empty piece between the two commas has no integer form, so it fails instead of
    // becoming 0.
    EXPECT_THROW(OList::CreateList<int>("1,,2", ",", SplitOption::KeepEmpty), FormatError);
    // With empties dropped, empty text gives no items; with empties kept, it gives one empty item.
    EXPECT_EQ(OList::CreateList<std::string>("", {","}), Strings{});
    EXPECT_EQ(OList::CreateList<std::string>("", ",", SplitOption::KeepEmpty), (Strings{""}));
    // Splitting does not trim. The integer case below succeeds because the conversion accepts the
    // surrounding spaces.
    EXPECT_EQ(OList::CreateList<std::string>(" 7 ", {","}), (Strings{" 7 "}));
    EXPECT_EQ(OList::CreateList<int>(" 7 ", {","}), (Ints{7}));
    EXPECT_EQ(OList::CreateList<std::string>("a;b,c", {";", ","}), (Strings{"a", "b", "c"}));
    // Both separators match at the same place, and the one listed first wins. Taking "a" leaves
    // "by", while taking "ab" leaves "y", so longer separators must come first.
    EXPECT_EQ(OList::CreateList<std::string>("xaby", {"a", "ab"}), (Strings{"x", "by"}));
    EXPECT_EQ(OList::CreateList<std::string>("xaby", {"ab", "a"}), (Strings{"x", "y"}));
    // An empty separator is ignored and the text stays whole, but an empty separator list, as in
    // the next check, splits at the space.
    EXPECT_EQ(OList::CreateList<std::string>("a b", {""}), (Strings{"a b"}));
    EXPECT_EQ(OList::CreateList<std::string>("a b", std::vector<std::string>{}), (Strings{"a", "b"}));
    EXPECT_EQ(OList::CreateList<int>("1|2", "|", [](std::string_view s) { return int(s.size()) * 10; }),
              (Ints{10, 10}));
    EXPECT_EQ(OList::CreateList<std::string>("a||b", "|", SplitOption::KeepEmpty,
                                             [](const std::string& s) { return "<" + s + ">"; }),
              (Strings{"<a>", "<>", "<b>"}));
    {
        // Number conversion follows the current culture, which is why the items here are separated
        // by semicolons. The scope ends the override with the block.
        ScopedCulture german(Culture::CommaDecimal());
        EXPECT_EQ(OList::CreateList<double>("1,5;2", {";"}), (List<double>{1.5, 2}));
    }
    EXPECT_EQ(OList::CreateList(std::vector<int>{3, 4}), (Ints{3, 4}));
}

TEST(OList, ListToStringJoinsDefaultFormsFormatsOrFunctionResults) {
    EXPECT_EQ(OList::ListToString(Ints{}), "");
    EXPECT_EQ(OList::ListToString(Ints{5}, ","), "5");
    EXPECT_EQ(OList::ListToString(Ints{1, 2, 3}, ", "), "1, 2, 3");
    EXPECT_EQ(OList::ListToString(Ints{1, 2, 3}), "123");
    // An item without a value prints as nothing but keeps its place, so both commas remain. The
    // function form below treats a missing result the same way.
    EXPECT_EQ(OList::ListToString(List<std::optional<int>>{1, std::nullopt, 3}, ","), "1,,3");
    EXPECT_EQ(OList::ListToString(List<double>{1.5, 2}, ";", "{0:F2}"), "1.50;2.00");
    EXPECT_EQ(OList::ListToString(Ints{1, 2}, "-",
                                  [](int v) {
                                      return std::optional<std::string>(v == 1 ? std::nullopt
                                                                               : std::optional<std::string>("two"));
                                  }),
              "-two");
    // Each item is formatted on its own as argument 0, so a reference to argument 1 is out of
    // range.
    EXPECT_THROW(OList::ListToString(Ints{1}, ",", "{1}"), FormatError);
    // A null list is an error, unlike the empty list above, which joins to empty text.
    EXPECT_THROW(OList::ListToString(Ints(nullptr), ","), NullReferenceError);
}

TEST(OList, IndexWindowsClampToTheList) {
    const Strings abcd{"a", "b", "c", "d"};
    // The second number of SubListByIndex is an inclusive end, and that of SubListByNum is a
    // count. A negative start is not moved to 0 before counting: start -1 with count 3 covers -1,
    // 0 and 1, which leaves only a and b.
    struct {
        Strings got, want;
    } cases[] = {
        {OList::SubListByIndex(abcd, 1, 2), {"b", "c"}},
        {OList::SubListByIndex(abcd, -5, 1), {"a", "b"}},
        {OList::SubListByIndex(abcd, 2, 99), {"c", "d"}},
        {OList::SubListByIndex(abcd, 3, 1), {}},
        {OList::SubListByIndex(abcd, 2), {"c", "d"}},
        {OList::SubListByNum(abcd, 1, 2), {"b", "c"}},
        {OList::SubListByNum(abcd, -1, 3), {"a", "b"}},
        {OList::SubListByNum(abcd, 2, 0), {}},
        // A window end past the 32-bit range is computed in 64 bits, not wrapped.
        {OList::SubListByNum(abcd, 2, std::numeric_limits<std::int32_t>::max()), {"c", "d"}},
        {OList::SubListByNum(abcd, std::numeric_limits<std::int32_t>::min(), 5), {}},
        {OList::SubListByIndex(Strings{}, 0, 3), {}},
        {OList::SubListByNum(Strings{}, -1, 3), {}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
    Strings window = OList::SubListByIndex(abcd, 0);
    window.push_back("e");
    EXPECT_EQ(abcd.size(), 4u);  // a new list of its own
}

TEST(OList, FiltersAndConversions) {
    EXPECT_EQ(OList::SubListByFun(Ints{1, 2, 3, 4}, [](int v) { return v % 2 == 0; }), (Ints{2, 4}));
    EXPECT_EQ(OList::SubListByFun(std::vector<int>{1, 2, 3}, [](int v) { return v > 1; }), (Ints{2, 3}));
    EXPECT_EQ((OList::ListToType<int, std::string>(Ints{1, 2}, [](int v) { return std::to_string(v * 2); })),
              (Strings{"2", "4"}));

    Ints result{9};
    OList::ListToType(Strings{"1", "2"}, result);
    EXPECT_EQ(result, (Ints{1, 2}));
    Ints kept = result;
    // The "1" converts before "x" fails, yet nothing partial may reach result. The handle in kept
    // shows it is still the same list, and the contents are checked as well.
    EXPECT_THROW(OList::ListToType(Strings{"1", "x"}, result), FormatError);
    EXPECT_TRUE(result.SameAs(kept));
    EXPECT_EQ(result, (Ints{1, 2}));

    std::function<bool(int)> none;
    EXPECT_EQ(OList::SubListByFun(Ints{}, none), Ints{});  // never called on an empty list
    // An empty function is reported as the library's own null error, not as
    // std::bad_function_call.
    EXPECT_THROW(OList::SubListByFun(Ints{1}, none), NullReferenceError);
}

TEST(OList, ListToDictAddsInOrderAndRefusesRepeatedKeys) {
    auto d =
        OList::ListToDict<char, std::string>(Strings{"apple", "banana"}, [](const std::string& s) { return s[0]; });
    EXPECT_EQ(d['b'], "banana");
    std::vector<std::string> calls;
    // The template arguments are key, value and then item, while the form above names the key and
    // then the item.
    auto lengths = OList::ListToDict<std::string, std::size_t, std::string>(
        Strings{"ab", "c"},
        [&](const std::string& s) {
            calls.push_back("key " + s);
            return s;
        },
        [&](const std::string& s) {
            calls.push_back("value " + s);
            return s.size();
        });
    EXPECT_EQ(lengths["ab"], 2u);
    EXPECT_EQ(calls, (std::vector<std::string>{"key ab", "value ab", "key c", "value c"}));
    EXPECT_THROW(
        (OList::ListToDict<char, std::string>(Strings{"apple", "avocado"}, [](const std::string& s) { return s[0]; })),
        DuplicateKeyError);
    EXPECT_THROW((OList::ListToDict<std::optional<int>, int>(Ints{1}, [](int) { return std::optional<int>(); })),
                 ArgumentError);
}

TEST(OList, RemoveSameAndRemoveByKeyInPlace) {
    Ints list{3, 1, 3, 2, 1};
    // Shares its items with list, so the check below proves the removal happened in place. The
    // first of each group of repeats is the one kept.
    Ints alias = list;
    OList::RemoveSame(list);
    EXPECT_EQ(alias, (Ints{3, 1, 2}));

    Strings fruit{"apple", "avocado", "banana", "blueberry", "cherry"};
    int calls = 0;
    OList::Remove<std::string, char>(fruit, [&](const std::string& s) {
        ++calls;
        return s[0];
    });
    EXPECT_EQ(fruit, (Strings{"apple", "banana", "cherry"}));
    // Five items cost eight calls, so keys are worked out again, not cached. A pass for apple over
    // all five and one for banana over the three then left, with none for the final item, gives 5
    // + 3.
    EXPECT_EQ(calls, 8);

    List<std::shared_ptr<int>> withNull{std::make_shared<int>(1), nullptr, std::make_shared<int>(2)};
    withNull.push_back(withNull[0]);  // a repeat after the null item
    EXPECT_THROW(OList::RemoveSame(withNull), ArgumentError);
    EXPECT_EQ(withNull.size(), 4u);  // nothing removed before the null item, the rest kept
}

TEST(OList, FindHalfProbesTheEndsThenHalves) {
    const Ints items{10, 20, 30, 40, 50};
    // The callback returns sought minus item, so a positive result moves the search right. For 35,
    // index 0 gives 25 and index 4 gives -15; the middle, 2, gives 5, then 3 gives -5. No index is
    // left between 2 and 3, so the result is -1.
    struct {
        int sought;
        int index;
        std::vector<int> probes;
    } cases[] = {
        // clang-format off
        {30, 2, {0, 4, 2}},
        {35, -1, {0, 4, 2, 3}},
        {10, 0, {0}},
        {50, 4, {0, 4}},
        {20, 1, {0, 4, 2, 1}},
    };
    // clang-format on
    for (const auto& c : cases) {
        std::vector<int> probes;
        const int at = OList::FindHalf(items, [&](const int& item) {
            // Works out the index from the item's address, so FindHalf must pass the stored
            // element itself, not a copy.
            probes.push_back(static_cast<int>(&item - &items.Items()[0]));
            return c.sought - item;
        });
        EXPECT_EQ(at, c.index) << c.sought;
        EXPECT_EQ(probes, c.probes) << c.sought;
    }
    // The low end is probed first, so among equal items that all match, index 0 is returned.
    EXPECT_EQ(OList::FindHalf(Ints{5, 5, 5}, [](int v) { return 5 - v; }), 0);
    int probes = 0;
    EXPECT_EQ(OList::FindHalf(Ints{}, [&](int) { return ++probes; }), -1);
    EXPECT_EQ(probes, 0);
    EXPECT_EQ(OList::FindHalf(Ints{7},
                              [&](int v) {
                                  ++probes;
                                  return 8 - v;
                              }),
              -1);
    EXPECT_EQ(probes, 2);  // one item is probed as both ends
}

}  // namespace
