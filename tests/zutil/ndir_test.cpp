/*
 * Checks how base folders become file system paths and file URLs. SetBaseFolders only takes the
 * folders in; the next Init works out the Sys and WWW fields from them. Those fields are static
 * and shared by the tests, so each test that reads them sets its own folders and calls Init first.
 * FileUrl and FileUrlEscape are also checked on their own.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "zutil/FileUrl.h"
#include "zutil/NDir.h"

using QX::NDir;

// Backslashes become slashes and a closing slash is added only where there is none: "C:\x\y" gives
// "C:/x/y/", while "/" stays "/".
TEST(NDirTest, FolderAndUrlForms) {
    struct Case {
        std::string source, sys, www;
    };
    const Case cases[] = {
        // clang-format off
        {"/a/b", "/a/b/", "file:///a/b/"},
        {"/a/b/", "/a/b/", "file:///a/b/"},
        {"C:/x", "C:/x/", "file:///C:/x/"},
        {"C:\\x\\y", "C:/x/y/", "file:///C:/x/y/"},
        {"C:\\x\\", "C:/x/", "file:///C:/x/"},
        {"/", "/", "file:///"},
    };
    // clang-format on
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
    // A working folder that is the root already ends in a slash and must not get a second one.
    if (cwd.back() != '/') cwd += '/';
    EXPECT_EQ(NDir::Sys_persistentDataPath, cwd);
    EXPECT_EQ(NDir::Sys_StreamingAssets, cwd);
    EXPECT_EQ(NDir::WWW_persistentDataPath, "file://" + cwd);
}

TEST(NDirTest, InitWritesOnlyAfterSetBaseFolders) {
    NDir::SetBaseFolders("/p", "/s");
    // Until Init runs, the field still holds what it held before.
    EXPECT_NE(NDir::Sys_persistentDataPath, "/p/") << "applied only by Init";
    NDir::Init();
    EXPECT_EQ(NDir::Sys_persistentDataPath, "/p/");

    // A repeated Init leaves the fields alone (it writes nothing).
    NDir::Sys_persistentDataPath = "marker";
    // The marker would be overwritten if any of these calls worked the paths out again.
    for (int i = 0; i < 3; ++i) NDir::Init();
    EXPECT_EQ(NDir::Sys_persistentDataPath, "marker");
    EXPECT_EQ(NDir::Sys_StreamingAssets, "/s/");

    NDir::SetBaseFolders("/p2", "/s2");  // set again later
    NDir::Init();
    EXPECT_EQ(NDir::Sys_persistentDataPath, "/p2/");
    EXPECT_EQ(NDir::WWW_StreamingAssets, "file:///s2/");
}

TEST(NDirTest, FileUrlsAreAbsoluteAndEscaped) {
    std::string cwd = std::filesystem::current_path().generic_string();
    if (cwd.back() != '/') cwd += '/';
    // A percent sign is escaped itself, so "%41" in a file name becomes "%2541" and does not
    // decode to "A". A backslash is escaped here as part of a name, whereas the NDir folders turn
    // it into a slash.
    const std::pair<std::string, std::string> cases[] = {
        {"/a/b.txt", "file:///a/b.txt"},
        {"/p%41q/x", "file:///p%2541q/x"},
        {"/a b/#1?.txt", "file:///a%20b/%231%3F.txt"},
        {"/\xE4\xB8\xAD/x", "file:///%E4%B8%AD/x"},
        {"C:/g/x.ab", "file:///C:/g/x.ab"},
        {"/a\\b", "file:///a%5Cb"},
        {"x:y.ab", "file:///x:y.ab"},
        {"rel/x.txt", "file://" + cwd + "rel/x.txt"},
    };
    for (const auto& [path, url] : cases) EXPECT_EQ(QX::FileUrl(path), url) << path;
    // Escaping keeps slashes, so an escaped relative path can be appended to a folder's URL and
    // equals the URL of the whole path.
    EXPECT_EQ(QX::FileUrl("/base/") + QX::FileUrlEscape("a%b c/d"), QX::FileUrl("/base/a%b c/d"));
}

TEST(NDirTest, UrlFormsNameTheSameFolderAsTheFileSystemForms) {
    std::string cwd = std::filesystem::current_path().generic_string();
    if (cwd.back() != '/') cwd += '/';
    NDir::SetBaseFolders("/data/p%41q", "rel/assets");
    NDir::Init();
    EXPECT_EQ(NDir::WWW_persistentDataPath, "file:///data/p%2541q/");
    // The file system form stays relative, while the URL form below puts the working folder in
    // front.
    EXPECT_EQ(NDir::Sys_StreamingAssets, "rel/assets/");
    EXPECT_EQ(NDir::WWW_StreamingAssets, "file://" + cwd + "rel/assets/") << "a relative folder is made absolute";
}
