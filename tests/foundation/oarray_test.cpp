#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/OArray.h"

using namespace Tarvex;
using namespace Tarvex::Collections;

namespace {

TEST(OArray, ArrayToStringPrintsTheRangeInsideTheArray) {
    const std::vector<int> five{1, 2, 3, 4, 5};
    struct {
        int start, num;
        const char* want;
    } cases[] = {{1, 2, "2,3"},
                 {3, 10, "4,5"},
                 {5, 1, ""},
                 {2, 0, ""},
                 {2, -1, ""},
                 {-1, 0, ""},
                 {0, std::numeric_limits<int>::max(), "1,2,3,4,5"}};
    for (const auto& c : cases)
        EXPECT_EQ(OArray::ArrayToString(five, c.start, c.num, ","), c.want) << c.start << "," << c.num;
    EXPECT_THROW(OArray::ArrayToString(five, -1, 3, ","), ArgumentOutOfRangeError);
    EXPECT_EQ(OArray::ArrayToString(std::vector<int>{1, 2, 3}), "123");
    EXPECT_EQ(OArray::ArrayToString(std::vector<int>{1, 2, 3}, 1), "23");
    EXPECT_EQ(OArray::ArrayToString(std::vector<int>{1, 2, 3}, "-"), "1-2-3");
    EXPECT_EQ(OArray::ArrayToString(std::vector<int>{1, 2, 3}, 1, "-"), "2-3");
    EXPECT_EQ(OArray::ArrayToString(std::vector<std::optional<int>>{1, std::nullopt, 3}, ","), "1,,3");
    EXPECT_EQ(OArray::ArrayToString(std::vector<std::string>{"{0}", "}"}, ","), "{0},}");  // not a format
}

TEST(OArray, FindByPredicateAndByEquality) {
    EXPECT_EQ(OArray::Find(std::vector<int>{}, [](int) { return true; }), 0);
    EXPECT_EQ(OArray::Find(std::vector<std::shared_ptr<int>>{std::make_shared<int>(1)},
                           [](const std::shared_ptr<int>& p) { return *p == 2; }),
              nullptr);
    EXPECT_EQ(OArray::Find(std::vector<int>{4, 9, 16}, [](int v) { return v > 5; }), 9);
    EXPECT_EQ(OArray::Find(std::vector<int>{5, 7, 7}, 7), 1);
    EXPECT_EQ(OArray::Find(std::vector<int>{5, 7, 7}, 9), -1);
    EXPECT_EQ(OArray::Find(std::vector<int>{}, 9), -1);
    EXPECT_EQ(OArray::Find(std::vector<double>{1, std::nan("")}, std::nan("")), 1);
    const auto target = std::make_shared<int>(3);
    EXPECT_THROW(OArray::Find(std::vector<std::shared_ptr<int>>{nullptr, target}, target), NullReferenceError);
}

TEST(OArray, FindAllCollectsMatchesInOrder) {
    const std::vector<int> v{1, 2, 3, 4};
    EXPECT_EQ(OArray::FindAll(v, [](int x) { return x % 2 == 1; }), (std::vector<int>{1, 3}));
    EXPECT_EQ(OArray::FindAllList(v, [](int x) { return x > 2; }), (List<int>{3, 4}));
    EXPECT_TRUE(OArray::FindAll(v, [](int) { return false; }).empty());
    EXPECT_TRUE(OArray::FindAllList(v, [](int) { return false; }).empty());
}

}  // namespace
