/*
 * Checks the folder name that NLanguageE0::Get returns for the class-wide language C.
 */
#include <gtest/gtest.h>

#include "resources/NLanguageE0.h"

using VR::EmLanguage;
using VR::NLanguageE0;

TEST(NLanguageE0, StartsAtSimplifiedChinese) { EXPECT_EQ(NLanguageE0::Get(), "chs"); }

// Values outside 0 to 14 give an empty name.
TEST(NLanguageE0, FolderNameOfEveryValue) {
    const std::pair<int, const char*> cases[] = {
        // clang-format off
        {0, "chs"},     {1, "cht"},      {2, "en"},          {3, "jpn"},         {4, "kr"},
        {5, "por"},     {6, "gem"},      {7, "french"},      {8, "spanish"},     {9, "thai"},
        {10, "vietnamese"}, {11, "indonesian"}, {12, "turkish"}, {13, "arabic"}, {14, "russian"},
        {15, ""},       {-1, ""},        {1000, ""},
    };
    // clang-format on
    for (auto [value, folder] : cases) {
        NLanguageE0::C = static_cast<EmLanguage>(value);
        EXPECT_EQ(NLanguageE0::Get(), folder) << "value " << value;
    }
    // These tests have no fixture that resets C, so the start value is put back by hand for
    // whatever test follows.
    NLanguageE0::C = EmLanguage::chs;
}
