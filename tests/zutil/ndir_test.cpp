#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "zutil/NDir.h"

using QX::NDir;

TEST(NDirTest, FolderAndUrlForms) {
    struct Case {
        std::string source, sys, www;
    };
    const Case cases[] = {
        {"/a/b", "/a/b/", "file:///a/b/"},
        {"/a/b/", "/a/b/", "file:///a/b/"},
        {"C:/x", "C:/x/", "file:///C:/x/"},
        {"C:\\x\\y", "C:/x/y/", "file:///C:/x/y/"},
        {"C:\\x\\", "C:/x/", "file:///C:/x/"},
        {"/", "/", "file:///"},
    };
    for (const auto& c : cases) {
        NDir::SetBaseFolders(c.source, "/streaming\\assets");
        NDir::Init();
        EXPECT_EQ(NDir::Sys_persistentDataPath, c.sys) << c.source;
        EXPECT_EQ(NDir::WWW_persistentDataPath, c.www) << c.source;
        EXPECT_EQ(NDir::Sys_StreamingAssets, "/streaming/assets/");
        EXPECT_EQ(NDir::WWW_StreamingAssets, "file:///streaming/assets/");
    }
}

TEST(NDirTest, EmptyFolderIsTheWorkingFolder) {
    NDir::SetBaseFolders("", "");
    NDir::Init();
    std::string cwd = std::filesystem::current_path().generic_string();
    if (cwd.back() != '/') cwd += '/';
    EXPECT_EQ(NDir::Sys_persistentDataPath, cwd);
    EXPECT_EQ(NDir::Sys_StreamingAssets, cwd);
    EXPECT_EQ(NDir::WWW_persistentDataPath, "file://" + cwd);
}

TEST(NDirTest, InitWritesOnlyAfterSetBaseFolders) {
    NDir::SetBaseFolders("/p", "/s");
    EXPECT_NE(NDir::Sys_persistentDataPath, "/p/") << "applied only by Init";
    NDir::Init();
    EXPECT_EQ(NDir::Sys_persistentDataPath, "/p/");

    // A repeated Init leaves the fields alone (it writes nothing).
    NDir::Sys_persistentDataPath = "marker";
    for (int i = 0; i < 3; ++i) NDir::Init();
    EXPECT_EQ(NDir::Sys_persistentDataPath, "marker");
    EXPECT_EQ(NDir::Sys_StreamingAssets, "/s/");

    NDir::SetBaseFolders("/p2", "/s2");  // set again later
    NDir::Init();
    EXPECT_EQ(NDir::Sys_persistentDataPath, "/p2/");
    EXPECT_EQ(NDir::WWW_StreamingAssets, "file:///s2/");
}
