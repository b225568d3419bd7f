#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "foundation/Dictionary.h"
#include "foundation/OArray.h"
#include "foundation/ODict.h"
#include "foundation/OList.h"

using namespace Tarvex;
using namespace Tarvex::Collections;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
// A NaN of another sign and payload: NaNs are one value whatever their bits.
const double kOtherNaN = -std::nan("7");

template <class F>
void ExpectKeysOfOneValue(F a, F b) {
    Dictionary<F, int> d;
    d.Add(a, 1);
    EXPECT_TRUE(d.ContainsKey(a));
    EXPECT_TRUE(d.ContainsKey(b));
    EXPECT_THROW(d.Add(b, 2), DuplicateKeyError);
    EXPECT_FALSE(d.TryAdd(b, 2));
    d.Set(b, 3);
    EXPECT_EQ(d.Count(), 1);
    EXPECT_EQ(d[a], 3);
    EXPECT_TRUE((d == Dictionary<F, int>{{b, 3}}));
    EXPECT_TRUE(d.Remove(b));
    EXPECT_TRUE(d.empty());
}

}  // namespace

TEST(KeyEquality, NaNKeysAreOneKeyInADictionary) {
    ExpectKeysOfOneValue(kNaN, kNaN);
    ExpectKeysOfOneValue(kNaN, kOtherNaN);
    ExpectKeysOfOneValue(std::numeric_limits<float>::quiet_NaN(), -std::nanf("3"));
    ExpectKeysOfOneValue(0.0, -0.0);
}

TEST(KeyEquality, NaNStaysApartFromOrdinaryKeys) {
    Dictionary<double, int> d;
    d.Add(kNaN, 1);
    d.Add(1.0, 2);
    d.Add(std::numeric_limits<double>::infinity(), 3);
    EXPECT_EQ(d.Count(), 3);
    EXPECT_FALSE(d.ContainsKey(0.0));
    EXPECT_EQ(d[kOtherNaN], 1);
}

TEST(KeyEquality, ParsedNaNKeysRepeatAKey) {
    EXPECT_THROW((ODict::CreateDict<double, int>("NaN:1\r\nNaN:2", "\r\n", ":")), DuplicateKeyError);
    const auto one = ODict::CreateDict<double, int>("NaN:1\r\n1:2", "\r\n", ":");
    EXPECT_EQ(one.Count(), 2);
    EXPECT_EQ(one[kNaN], 1);
}

TEST(KeyEquality, RemovingRepeatsTakesNaNAsOneValue) {
    List<double> items{kNaN, kOtherNaN, 1.0, kNaN, -0.0, 0.0};
    OList::RemoveSame(items);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_TRUE(std::isnan(items[0]));
    EXPECT_EQ(items[1], 1.0);
    EXPECT_TRUE(std::signbit(items[2])) << "the first of the repeated zeros stays";

    List<int> byKey{1, 2, 3, 4};
    OList::Remove<int, double>(byKey, [](int v) { return v % 2 ? kNaN : 0.5; });
    EXPECT_EQ(byKey, (List<int>{1, 2}));

    EXPECT_EQ(OArray::Find(std::vector<double>{1.0, kOtherNaN}, kNaN), 1);
}

TEST(KeyEquality, ListToDictRefusesASecondNaNKey) {
    const List<double> items{kNaN, 2.0, kOtherNaN};
    EXPECT_THROW((OList::ListToDict<double, double>(items, [](double v) { return v; })), DuplicateKeyError);
}
