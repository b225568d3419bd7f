#include <gtest/gtest.h>

#include <string>

#include "foundation/ORow.h"

using Tarvex::Collections::ORow;

TEST(ORow, FieldsHoldTheValuesInOrder) {
    ORow<int, std::string> pair(7, "seven");
    EXPECT_EQ(pair.V1, 7);
    EXPECT_EQ(pair.V2, "seven");
    pair.V2 = "sieben";
    EXPECT_EQ(pair, (ORow<int, std::string>(7, "sieben")));

    ORow<float, float, float> triple(1.f, 2.f, 3.f);
    EXPECT_EQ(triple.V3, 3.f);
    EXPECT_NE(triple, (ORow<float, float, float>(1.f, 2.f, 4.f)));
    ORow<int, int> zero;
    EXPECT_EQ(zero.V1 + zero.V2, 0);
}
