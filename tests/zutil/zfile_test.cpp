/*
 * Exercises whole-file writes and reads, recursive listing, folder creation and text output
 * against a real temporary folder. The fixture gives each test its own folder, and tests that
 * write compare a listing of it with the exact entries expected, so a leftover temporary file
 * fails them as surely as wrong content does. Failed writes are expected to throw an IOError,
 * whereas failed reads give an empty optional and failed listings an empty list.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "zutil/ZDirectory.h"
#include "zutil/ZFile.h"
#include "zutil/ZTextFile.h"

namespace fs = std::filesystem;
using QX::Bytes;
using QX::ZFile;
using Strings = std::vector<std::string>;

namespace {

class ZFileTest : public ::testing::Test {
protected:
    // Every entry below the temporary folder, relative, sorted: shows stray temporary files.
    Strings Entries() const {
        Strings names;
        for (const auto& e : fs::recursive_directory_iterator(dir.path()))
            names.push_back(e.path().lexically_relative(dir.path()).generic_string());
        // Directory iteration has no fixed order, so the names are sorted before they are compared
        // with literal lists.
        std::sort(names.begin(), names.end());
        return names;
    }

    // GoogleTest builds a new fixture object for each test, so nothing written here carries over
    // to the next one.
    TestSupport::TempDir dir;
};

Bytes Of(const std::string& text) { return Bytes(text.begin(), text.end()); }

}  // namespace

TEST_F(ZFileTest, CreateFileWritesTheWholeFileAndMakesParentFolders) {
    const std::string path = dir / "a/b/c.bin";
    // The zero bytes inside and the 255 show that the data is treated as binary: text handling
    // could stop at the first zero.
    const Bytes data{0, 1, 2, 0, 255};
    ZFile::CreateFile(data, path);
    EXPECT_EQ(ZFile::GetFileBytes(path), data);
    EXPECT_EQ(Entries(), (Strings{"a", "a/b", "a/b/c.bin"}));
}

TEST_F(ZFileTest, CreateFileReplacesAndLeavesNoTemporaryFile) {
    const std::string path = dir / "f.txt";
    ZFile::CreateFile(Of("a long first content"), path);
    // Shorter content goes over longer on purpose: a write that did not truncate would leave the
    // tail of the first text behind.
    ZFile::CreateFile(Of("short"), path);
    EXPECT_EQ(TestSupport::ReadFile(path), "short");
    ZFile::CreateFile(Bytes{}, path);
    // An empty file reads as a present but empty value, which is distinct from the nullopt given
    // for a missing file.
    EXPECT_EQ(ZFile::GetFileBytes(path), Bytes{});
    EXPECT_EQ(Entries(), (Strings{"f.txt"}));
}

TEST_F(ZFileTest, CreateFileFailureThrowsNamingThePathAndKeepsNothing) {
    TestSupport::WriteFile(dir.path() / "file", "x");
    fs::create_directory(dir.path() / "folder");
    // Two different obstacles: in the first path a regular file stands where a parent folder is
    // needed, in the second the target itself is a folder.
    for (const std::string& path : {dir / "file/sub/x.bin", dir / "folder"}) {
        try {
            ZFile::CreateFile(Of("data"), path);
            ADD_FAILURE() << "no error for " << path;
        } catch (const QX::IOError& e) {
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
    }
    // Neither failure may leave a partly made folder or a temporary file, and the file in the way
    // keeps its content.
    EXPECT_EQ(Entries(), (Strings{"file", "folder"}));
    EXPECT_EQ(TestSupport::ReadFile(dir.path() / "file"), "x");
}

TEST_F(ZFileTest, GetFileBytesGivesNothingForMissingOrNonFiles) {
    EXPECT_EQ(ZFile::GetFileBytes(dir / "missing"), std::nullopt);
    EXPECT_EQ(ZFile::GetFileBytes(dir / "missing/deeper"), std::nullopt);
    EXPECT_EQ(ZFile::GetFileBytes(dir.str()), std::nullopt);  // a folder
    TestSupport::WriteFile(dir.path() / "empty", "");
    EXPECT_EQ(ZFile::GetFileBytes(dir / "empty"), Bytes{});
    std::string big(3 << 20, 'q');
    // A zero byte early in the 3 MiB file would cut the result short if the length were ever taken
    // from a C string.
    big[12345] = '\0';
    TestSupport::WriteFile(dir.path() / "big", big);
    EXPECT_EQ(ZFile::GetFileBytes(dir / "big"), Of(big));
}

TEST_F(ZFileTest, GetFileBytesGivesNothingForAnUnreadableFile) {
    // Permission bits do not stop root, so the read would succeed there and the expectation could
    // not hold.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    TestSupport::WriteFile(dir.path() / "locked", "secret");
    fs::permissions(dir.path() / "locked", fs::perms::none);
    EXPECT_EQ(ZFile::GetFileBytes(dir / "locked"), std::nullopt);
}

TEST_F(ZFileTest, GetAllFilesListsEveryFileBelowWithTheFolderAsPrefix) {
    for (const char* name : {"b.txt", "a/x.bin", "a/deep/er/y", "c/z"}) TestSupport::WriteFile(dir.path() / name, "1");
    fs::create_directories(dir.path() / "empty/folder");
    // The result is compared without sorting, so this is also the required order: whole paths by
    // byte, with a/deep before a/x.bin. The empty folder adds no entry.
    const Strings relative{"a/deep/er/y", "a/x.bin", "b.txt", "c/z"};

    std::string backslashed = dir.path().string();
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    // The same folder is given in three spellings, the last with backslashes, and each must yield
    // the same forward-slash paths.
    for (const std::string& given : {dir.path().string(), dir.str(), backslashed}) {
        Strings expected;
        // No separator is put between the two parts, so dir.str() has to end in one.
        for (const auto& r : relative) expected.push_back(dir.str() + r);
        EXPECT_EQ(ZFile::GetAllFiles(given), expected) << given;
    }
    EXPECT_EQ(ZFile::GetAllFiles(dir / "a"), (Strings{dir / "a/deep/er/y", dir / "a/x.bin"}));
}

TEST_F(ZFileTest, GetAllFilesOfAnEmptyOrMissingFolderIsEmpty) {
    fs::create_directories(dir.path() / "empty/inner");
    TestSupport::WriteFile(dir.path() / "file", "1");
    EXPECT_TRUE(ZFile::GetAllFiles(dir / "empty").empty());
    EXPECT_TRUE(ZFile::GetAllFiles(dir / "missing").empty());
    EXPECT_TRUE(ZFile::GetAllFiles(dir / "file").empty());
    EXPECT_TRUE(ZFile::GetAllFiles("").empty());
}

TEST_F(ZFileTest, CreateDirMakesTheFolderOrTheFilesParent) {
    // With true the last part of the path counts as a file name: p/q is made and file.txt is not.
    // With false the whole path is the folder.
    QX::ZDirectory::CreateDir(dir / "p/q/file.txt", true);
    EXPECT_TRUE(fs::is_directory(dir.path() / "p/q"));
    EXPECT_FALSE(fs::exists(dir.path() / "p/q/file.txt"));

    QX::ZDirectory::CreateDir(dir / "r/s", false);
    EXPECT_TRUE(fs::is_directory(dir.path() / "r/s"));

    TestSupport::WriteFile(dir.path() / "r/s/keep", "k");
    QX::ZDirectory::CreateDir(dir / "r/s", false);  // exists: nothing happens
    // Only the parent r/s is wanted here and it exists, so the file named keep is left as it is.
    QX::ZDirectory::CreateDir(dir / "r/s/keep", true);
    EXPECT_EQ(TestSupport::ReadFile(dir.path() / "r/s/keep"), "k");

    EXPECT_THROW(QX::ZDirectory::CreateDir(dir / "r/s/keep", false), QX::IOError);  // a file in the way
    EXPECT_THROW(QX::ZDirectory::CreateDir(dir / "r/s/keep/sub", false), QX::IOError);
}

TEST_F(ZFileTest, TextFileWritesUtf8WithoutByteOrderMark) {
    const std::string path = dir / "lang/zh.txt";
    // The text mixes multi-byte characters with \r\n, so a change of encoding or of line ends
    // would show in the byte comparison.
    const std::string text = "文件加载错误\r\nline 2";
    QX::ZTextFile::Write(path, text);
    EXPECT_EQ(TestSupport::ReadFile(path), text);  // the exact UTF-8 bytes, nothing before them
    QX::ZTextFile::Write(path, "b");
    EXPECT_EQ(TestSupport::ReadFile(path), "b");
    EXPECT_EQ(Entries(), (Strings{"lang", "lang/zh.txt"}));
}
