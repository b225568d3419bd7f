/*
 * Exercises the folder, file and process wrappers against the real file system and real child
 * processes. Most tests build files in their own TempDir, act through a wrapper, then look at the
 * result with std::filesystem or ReadFile, so that a wrapper is not checked only by itself.
 * Failures fall into groups the tests keep apart: bad arguments throw ArgumentError, failed disk
 * work throws IOError, and some calls answer false or an empty list instead. The application path
 * test also sets process-wide settings and has to reset them.
 */
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "engine/assets/Assets.h"
#include "engine/core/Application.h"
#include "foundation/Errors.h"
#include "foundation/ODirectory.h"
#include "foundation/OFile.h"
#include "foundation/OProcess.h"

using namespace Tarvex::IO;
using TestSupport::ReadFile;
using TestSupport::TempDir;
using TestSupport::WriteFile;
namespace fs = std::filesystem;

namespace {

// Keeps the order of the walk, so a comparison with this result checks the order as well as the
// names.
template <class Entries>
std::vector<std::string> Names(const Entries& entries) {
    std::vector<std::string> names;
    for (const auto& e : entries) names.push_back(e.Name());
    return names;
}

// For results whose order depends on the directory listing, which the file system does not promise
// to sort.
template <class Entries>
std::vector<std::string> SortedNames(const Entries& entries) {
    auto names = Names(entries);
    std::sort(names.begin(), names.end());
    return names;
}

using List = std::vector<std::string>;

// a: f1, s1/{f2, s2/{f3, s3/}}
struct Tree {
    // Declared before root, which is initialised from it; members are built in declaration order.
    TempDir dir;
    std::string root = dir / "a";
    Tree() {
        WriteFile(root + "/f1", "1");
        WriteFile(root + "/s1/f2", "22");
        WriteFile(root + "/s1/s2/f3", "333");
        // s3 holds no file, so it shows whether walks and copies notice an empty folder.
        fs::create_directories(root + "/s1/s2/s3");
    }
};

// The reference digest for MD5Hash, as two lowercase hex digits per byte: 16 bytes give 32
// characters.
std::string OpenSslMd5(const std::string& data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), digest, &length, EVP_md5(), nullptr);
    std::string hex;
    // Room for two digits and the terminating null that snprintf writes.
    char two[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(two, sizeof two, "%02x", digest[i]);
        hex += two;
    }
    return hex;
}

}  // namespace

TEST(ODirectory, WalksReachAsManyLevelsAsAsked) {
    Tree t;
    const ODirectory a(t.root);
    EXPECT_EQ(Names(a.GetAllFiles(1)), List{"f1"});
    // Zero levels act like one: the folder's own files still come back.
    EXPECT_EQ(Names(a.GetAllFiles(0)), List{"f1"});
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(SortedNames(a.GetAllFiles(2)), (List{"f1", "f2"}));
    EXPECT_EQ(SortedNames(a.GetAllFiles()), (List{"f1", "f2", "f3"}));
    EXPECT_EQ(Names(a.GetAllDirectories(1)), List{"s1"});
    // The folders form a single chain, so the unsorted comparison is stable and requires a parent
    // before its child.
    EXPECT_EQ(Names(a.GetAllDirectories(2)), (List{"s1", "s2"}));
    EXPECT_EQ(Names(a.GetAllDirectories()), (List{"s1", "s2", "s3"}));
    EXPECT_EQ(SortedNames(ODirectory::GetAllFiles(t.root, 2)), (List{"f1", "f2"}));
    EXPECT_EQ(SortedNames(OFile::GetAllFiles(t.root)), (List{"f1", "f2", "f3"}));
    EXPECT_EQ(Names(ODirectory::GetAllDirectories(t.root, 2)), (List{"s1", "s2"}));
}

TEST(ODirectory, ASubFoldersFilesComeWhereTheSubFolderIsMet) {
    TempDir dir;
    for (const char* f : {"x/a/1", "x/a/2", "x/b/3", "x/b/4", "x/c/5"}) WriteFile(dir / f, "");
    const auto files = ODirectory(dir / "x").GetAllFiles();
    ASSERT_EQ(files.size(), 5u);
    // Depth first: the files of each folder stand together.
    std::vector<std::string> parents;
    for (const auto& f : files) {
        const std::string parent = fs::path(f.FullName()).parent_path().filename().string();
        // Records a parent only when it changes. Folders a, b and c in three unbroken runs give 3
        // entries; a folder whose files were split by another's would be entered twice and raise
        // the count.
        if (parents.empty() || parents.back() != parent) parents.push_back(parent);
    }
    EXPECT_EQ(parents.size(), 3u);
}

TEST(ODirectory, TheFileFilterIsAskedAboutFilesOnly) {
    Tree t;
    std::vector<std::string> asked;
    const auto files = ODirectory(t.root).GetAllFiles([&](const fs::directory_entry& e) {
        asked.push_back(e.path().filename().string());
        // Refusing f2 must not stop the descent: f3, which lies deeper, is still asked about and
        // returned.
        return e.path().filename() != "f2";
    });
    EXPECT_EQ(SortedNames(files), (List{"f1", "f3"}));
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (List{"f1", "f2", "f3"}));
    EXPECT_EQ(SortedNames(ODirectory(t.root).GetAllFiles(2, [](const fs::directory_entry&) { return true; })),
              (List{"f1", "f2"}));
}

TEST(ODirectory, AWalkOfAFileOrAMissingPathIsEmpty) {
    Tree t;
    // A path that is a file, or is not there, is an answer of "nothing found" and not an error.
    EXPECT_TRUE(ODirectory::GetAllFiles(t.root + "/f1").empty());
    EXPECT_TRUE(ODirectory::GetAllFiles(t.root + "/missing").empty());
    EXPECT_TRUE(ODirectory::GetAllDirectories(t.root + "/missing").empty());
}

TEST(ODirectory, WalksAndCopiesDoNotFollowALinkLoop) {
    Tree t;
    // The link points back to the root of the walk, so following it would come round to itself
    // again and again.
    fs::create_directory_symlink(t.root, t.root + "/s1/loop");
    // A link to a file is no loop: it is listed under its own name and copied with the content it
    // leads to.
    fs::create_symlink(t.root + "/f1", t.root + "/s1/f1link");
    EXPECT_EQ(SortedNames(ODirectory(t.root).GetAllFiles()), (List{"f1", "f1link", "f2", "f3"}));
    EXPECT_EQ(Names(ODirectory(t.root).GetAllDirectories()), (List{"s1", "s2", "s3"}));
    ODirectory::CopyTo(t.root, t.dir / "copy");
    EXPECT_FALSE(fs::exists(t.dir / "copy/s1/loop"));
    EXPECT_EQ(ReadFile(t.dir / "copy/s1/f1link"), "1");
}

TEST(ODirectory, CopyMakesTheTargetAndKeepsEveryEntrysPlace) {
    Tree t;
    // Neither "new" nor "target" exists yet, so the copy has to make both levels.
    ODirectory(t.root).CopyTo(t.dir / "new/target");
    EXPECT_EQ(ReadFile(t.dir / "new/target/f1"), "1");
    EXPECT_EQ(ReadFile(t.dir / "new/target/s1/f2"), "22");
    EXPECT_EQ(ReadFile(t.dir / "new/target/s1/s2/f3"), "333");
    EXPECT_TRUE(fs::is_directory(t.dir / "new/target/s1/s2/s3"));
}

TEST(ODirectory, AFilteredCopySkipsRefusedFoldersWithAllTheyHold) {
    Tree t;
    // Refuses every folder. s1 is not made in the copy, and f2 and f3 are left out with it
    // although the filter would accept them as files.
    ODirectory::CopyTo(t.root, t.dir / "copy", [](const fs::directory_entry& e) { return !e.is_directory(); });
    EXPECT_TRUE(fs::exists(t.dir / "copy/f1"));
    EXPECT_FALSE(fs::exists(t.dir / "copy/s1"));
}

TEST(ODirectory, CopyRefusesATargetInsideTheSourceAndStopsAtAnExistingFile) {
    Tree t;
    // Copying into a folder below the source would feed the copy its own output. The check has to
    // come before any folder is made, which the test for s1/inner confirms.
    EXPECT_THROW(ODirectory::CopyTo(t.root, t.root + "/s1/inner"), Tarvex::ArgumentError);
    EXPECT_THROW(ODirectory::CopyTo(t.root, t.root), Tarvex::ArgumentError);
    EXPECT_FALSE(fs::exists(t.root + "/s1/inner"));

    WriteFile(t.dir / "copy/s1/f2", "old");
    // Without leave to overwrite, the existing f2 ends the copy and keeps its old text. What was
    // copied before that point is not tested, so callers cannot count on an untouched target.
    EXPECT_THROW(ODirectory::CopyTo(t.root, t.dir / "copy"), Tarvex::IOError);
    EXPECT_EQ(ReadFile(t.dir / "copy/s1/f2"), "old");

    // A missing source is passed over silently and does not even create the target folder.
    ODirectory::CopyTo(t.dir / "missing", t.dir / "nothing");
    EXPECT_FALSE(fs::exists(t.dir / "nothing"));
}

TEST(ODirectory, RenamesInPlaceAndAMissingFolderGivesFalse) {
    Tree t;
    ODirectory s1(t.root + "/s1");
    EXPECT_TRUE(s1.ReName("renamed"));
    EXPECT_TRUE(fs::is_directory(t.root + "/renamed/s2"));
    // The object follows its folder: after a successful rename it reports the new name.
    EXPECT_EQ(s1.Name(), "renamed");
    ODirectory missing(t.root + "/nope");
    EXPECT_FALSE(missing.ReName("other"));
    EXPECT_FALSE(fs::exists(t.root + "/other"));
}

TEST(ODirectory, NamesParentsAndDeletion) {
    Tree t;
    // The trailing slash matters to ToString alone, which returns the path as given; Name and
    // FullName work on the cleaned path, so the name is "s2" and not empty.
    const ODirectory s2(t.root + "/s1/s2/");
    EXPECT_EQ(s2.Name(), "s2");
    EXPECT_EQ(s2.FullName(), fs::absolute(t.root).lexically_normal().string() + "/s1/s2");
    EXPECT_EQ(s2.Parent()->Name(), "s1");
    EXPECT_EQ(s2.ToString(), t.root + "/s1/s2/");
    EXPECT_FALSE(ODirectory("/").Parent().has_value());
    EXPECT_EQ(s2.Root().FullName(), "/");
    EXPECT_TRUE(ODirectory::ExistsPath(t.root));
    EXPECT_FALSE(ODirectory::ExistsPath(t.root + "/f1"));
    EXPECT_THROW(ODirectory(""), Tarvex::ArgumentError);

    EXPECT_THROW(ODirectory::Delete(t.root + "/s1"), Tarvex::IOError);  // not empty
    EXPECT_THROW(ODirectory::Delete(t.root + "/f1"), Tarvex::IOError);  // a file
    // Two levels take f1 and s1/f2; f3 lies on the third level and stays, as do the folders.
    ODirectory::DeleteFiles(t.root, 2);
    EXPECT_FALSE(fs::exists(t.root + "/s1/f2"));
    EXPECT_TRUE(fs::exists(t.root + "/s1/s2/f3"));
    ODirectory::Delete(t.root, true);
    EXPECT_FALSE(fs::exists(t.root));
}

TEST(OFile, NamesAndExtensions) {
    // The extension runs from the last dot and is removed once, from the end. Cutting at the first
    // ".txt" would shorten "my.txtfile.txt" to "my", and removing every match would turn
    // "a.txt.txt" into "a".
    const struct {
        const char* path;
        const char* name;
        const char* extension;
        const char* noExtension;
    } cases[] = {
        {"x/a.txt", "a.txt", ".txt", "a"},
        {"x/a.txt.txt", "a.txt.txt", ".txt", "a.txt"},
        {"x/my.txtfile.txt", "my.txtfile.txt", ".txt", "my.txtfile"},
        {"x/noext", "noext", "", "noext"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const OFile f(c.path);
        EXPECT_EQ(f.Name(), c.name);
        EXPECT_EQ(f.Extension(), c.extension);
        EXPECT_EQ(f.NameNoExtension(), c.noExtension);
    }
    EXPECT_THROW(OFile(""), Tarvex::ArgumentError);
}

TEST(OFile, RenameKeepsTheExtensionAndTheFolder) {
    TempDir dir;
    WriteFile(dir / "x/a.txt", "a");
    OFile f(dir / "x/a.txt");
    // The argument is the name without extension; ".txt" is carried over, so "b" gives b.txt in
    // the same folder.
    EXPECT_TRUE(f.ReName("b"));
    EXPECT_EQ(ReadFile(dir / "x/b.txt"), "a");
    EXPECT_FALSE(fs::exists(dir / "x/a.txt"));
    EXPECT_EQ(f.Name(), "b.txt");
    WriteFile(dir / "x/c.txt", "c");
    EXPECT_FALSE(f.ReName("c"));  // the destination is taken
    EXPECT_FALSE(OFile(dir / "x/none.txt").ReName("d"));
}

TEST(OFile, CopyAndMoveMakeTheDestinationsFolder) {
    TempDir dir;
    WriteFile(dir / "a.bin", "abc");
    const OFile copy = OFile(dir / "a.bin").CopyTo(dir / "deep/er/b.bin");
    EXPECT_EQ(ReadFile(dir / "deep/er/b.bin"), "abc");
    // The destination exists by now, and replacing it takes the explicit true used further down.
    EXPECT_THROW(OFile(dir / "a.bin").CopyTo(copy.ToString()), Tarvex::IOError);
    WriteFile(dir / "a.bin", "new");
    OFile(dir / "a.bin").CopyTo(copy.ToString(), true);
    EXPECT_EQ(ReadFile(copy.ToString()), "new");

    OFile moving(dir / "a.bin");
    moving.MoveTo(dir / "moved/here.bin");
    // Moving re-points the object, so it can go on being used for the file in its new place.
    EXPECT_EQ(moving.ToString(), dir / "moved/here.bin");
    EXPECT_EQ(ReadFile(dir / "moved/here.bin"), "new");
    EXPECT_FALSE(fs::exists(dir / "a.bin"));
}

TEST(OFile, IsSameFileComparesLengthTimeAndOnRequestTheDigest) {
    TempDir dir;
    WriteFile(dir / "a", "abc");
    WriteFile(dir / "b", "abd");
    WriteFile(dir / "c", "abcd");
    const auto time = fs::last_write_time(dir / "a");
    // Equal times leave only the length and the digest to tell the files apart: b differs from a
    // in content alone, c in length.
    fs::last_write_time(dir / "b", time);
    fs::last_write_time(dir / "c", time);
    const OFile a(dir / "a");
    // Without the digest, different content goes unnoticed when length and time agree, so true
    // here means "probably the same".
    EXPECT_TRUE(a.IsSameFile(dir / "b", false));
    EXPECT_FALSE(a.IsSameFile(dir / "b", true));
    EXPECT_TRUE(a.IsSameFile(dir / "a", true));
    EXPECT_FALSE(a.IsSameFile(dir / "c", false));
    EXPECT_FALSE(a.IsSameFile(dir / "missing", false));
    EXPECT_FALSE(OFile(dir / "missing").IsSameFile(dir / "a", false));
    fs::last_write_time(dir / "b", time + std::chrono::seconds(1));
    EXPECT_FALSE(a.IsSameFile(dir / "b", false));
}

TEST(OFile, Md5IsOpenSslsDigestInLowercaseHex) {
    TempDir dir;
    std::string big;
    // Since 7 is odd, the low byte runs through all 256 values, zeros included, before it repeats.
    for (int i = 0; i < 200000; ++i) big.push_back(static_cast<char>(i * 7));
    for (const std::string& content : {std::string(), std::string("abc"), big}) {
        WriteFile(dir / "f", content);
        EXPECT_EQ(OFile(dir / "f").MD5Hash(), OpenSslMd5(content));
    }
    EXPECT_EQ(OFile(dir / "f").MD5Hash().size(), 32u);
    try {
        OFile(dir / "missing").MD5Hash();
        FAIL();
    } catch (const std::exception& e) {
        // rfind with position 0 matches only at the start, so this tests the message's prefix and
        // leaves the rest of the text free.
        EXPECT_EQ(std::string(e.what()).rfind("文件MD5获取失败：", 0), 0u) << e.what();
    }
}

TEST(OFile, WriteMakesTheFolderAndTheBytesComeBack) {
    TempDir dir;
    const std::vector<std::uint8_t> bytes{0, 0, 0, 7, 0xFF};
    OFile::Create(dir / "a/b/c.bin", bytes);
    EXPECT_EQ(OFile(dir / "a/b/c.bin").GetFileBytes(), bytes);
    EXPECT_EQ(OFile(dir / "a/b/c.bin").Length(), 5u);
    auto buffer = OFile(dir / "a/b/c.bin").GetOByte();
    // The first four bytes 0, 0, 0, 7 read as 7 only with the most significant byte first; the
    // other order would give 0x07000000. The 0xFF is left unread.
    EXPECT_EQ(buffer.PopInt(), 7);
    // Write replaces the whole file: five bytes become one, with no old tail behind it.
    OFile(dir / "a/b/c.bin").Write(std::vector<std::uint8_t>{1});
    EXPECT_EQ(ReadFile(dir / "a/b/c.bin"), "\x01");
    EXPECT_THROW(OFile(dir / "missing").GetFileBytes(), Tarvex::IOError);
}

TEST(OFile, CreateDirMakesTheHoldingFolderWhereODirectoryMakesTheFolderItself) {
    TempDir dir;
    // The same path means two things: OFile takes the last part as a file name and makes only a/b,
    // while ODirectory makes c.txt itself a folder.
    OFile::CreateDir(dir / "a/b/c.txt");
    EXPECT_TRUE(fs::is_directory(dir / "a/b"));
    EXPECT_FALSE(fs::exists(dir / "a/b/c.txt"));
    ODirectory::CreateDir(dir / "a/b/c.txt");
    EXPECT_TRUE(fs::is_directory(dir / "a/b/c.txt"));
    EXPECT_FALSE(OFile::ExistsPath(dir / "a/b/c.txt"));  // a folder is no file
}

TEST(OFile, OpenModesMakeFindEmptyAndAppend) {
    TempDir dir;
    const OFile f(dir / "f");
    EXPECT_THROW(f.Open(FileMode::Open), Tarvex::IOError);
    {
        // Each stream lives in its own block, so that it is closed and flushed before the file is
        // read back or opened again.
        auto s = f.Open(FileMode::CreateNew);
        s << "abc";
    }
    EXPECT_THROW(f.Open(FileMode::CreateNew), Tarvex::IOError);
    {
        auto s = f.Open(FileMode::Append);
        s << "de";
    }
    EXPECT_EQ(ReadFile(dir / "f"), "abcde");
    {
        // Opening an existing file this way neither empties it nor moves to the end, so X replaces
        // only the first byte of "abcde".
        auto s = f.Open(FileMode::OpenOrCreate, FileAccess::Write);
        s << "X";
    }
    EXPECT_EQ(ReadFile(dir / "f"), "Xbcde");
    {
        auto s = f.OpenWrite();
        s << "YY";
    }
    EXPECT_EQ(ReadFile(dir / "f"), "YYcde");
    { auto s = f.Open(FileMode::Truncate, FileAccess::ReadWrite, FileShare::Read); }
    EXPECT_EQ(ReadFile(dir / "f"), "");
    // Modes that create or append need matching access: Create cannot be read-only, and Append
    // accepts no reading.
    EXPECT_THROW(f.Open(FileMode::Create, FileAccess::Read), Tarvex::ArgumentError);
    EXPECT_THROW(f.Open(FileMode::Append, FileAccess::ReadWrite), Tarvex::ArgumentError);
    // clang-format off
    { auto s = f.AppendText(); s << "line"; }
    { auto s = f.OpenText(); std::string line; std::getline(s, line); EXPECT_EQ(line, "line"); }
}
// clang-format on

TEST(OFile, ReadOnlyFlagAndWriteTime) {
    TempDir dir;
    WriteFile(dir / "f", "x");
    const OFile f(dir / "f");
    EXPECT_FALSE(f.IsReadOnly());
    // The setter works on a const object because the flag belongs to the file on disk, not to the
    // wrapper.
    f.IsReadOnly(true);
    EXPECT_TRUE(f.IsReadOnly());
    f.IsReadOnly(false);
    EXPECT_FALSE(f.IsReadOnly());
    const auto t = fs::file_time_type::clock::now() - std::chrono::hours(5);
    f.LastWriteTimeUtc(t);
    EXPECT_EQ(f.LastWriteTimeUtc(), t);
    EXPECT_EQ(f.Directory().FullName(), fs::absolute(dir.path()).lexically_normal().string());
    EXPECT_EQ(f.DirectoryName(), f.Directory().FullName());
}

TEST(OFile, AppPathsLieUnderTheDataFolderAndCannotClimbOut) {
    TempDir dir;
    // Maps "Assets" to the temporary folder, so "Assets/conf/a.txt" means conf/a.txt inside it.
    // The setting is shared by the whole process, hence the Reset at the end.
    Engine::Application::Configure(Engine::ApplicationSettings::Under(dir.path().string()));
    WriteFile(dir / "conf/a.txt", "a");
    EXPECT_TRUE(OFile::ExistsPath_App("Assets/conf/a.txt"));
    EXPECT_TRUE(OFile::ExistsPath_App("Assets\\conf\\a.txt"));
    EXPECT_FALSE(OFile::ExistsPath_App("Assets/conf/b.txt"));
    EXPECT_FALSE(OFile::ExistsPath_App("c:" + (dir / "conf/a.txt")));  // a drive path is used as given
    OFile::Delete_App("Assets/conf/a.txt");
    EXPECT_FALSE(fs::exists(dir / "conf/a.txt"));
    // The first two climb above Assets once ".." is resolved. "Assetsx/a" shows that the first
    // part has to match as a whole and not merely as a prefix.
    for (const char* bad : {"Assets/../outside", "Assets/conf/../../x", "Other/a.txt", "Asset", "Assetsx/a", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(OFile::ExistsPath_App(bad), Tarvex::ArgumentError);
    }
    Engine::Application::Reset();
}

TEST(OFile, RawTextureTakesTheFirstFourBytesAsItsPixel) {
    TempDir dir;
    // The fifth byte shows that data beyond the first pixel is ignored; two bytes, as in "short"
    // below, are too few and throw.
    WriteFile(dir / "raw", std::string("\x10\x20\x30\x40\x50", 5));
    const auto texture = OFile(dir / "raw").GetTextureRaw();
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->width(), 1);
    EXPECT_EQ(texture->GetPixel(0, 0), (Engine::Color32{0x10, 0x20, 0x30, 0x40}));
    WriteFile(dir / "short", "ab");
    EXPECT_THROW(OFile(dir / "short").GetTextureRaw(), Tarvex::ArgumentError);
}

TEST(OProcess, CommandLinesSplitByTheWindowsRules) {
    // Backslashes are special only in front of a quote: a pair there yields one backslash and
    // leaves the quote active, a single one makes the quote literal. Elsewhere they stay as
    // written. Quotes may open in mid-argument, a doubled quote inside them is one literal quote,
    // and an empty pair is an empty argument. Shell characters such as ; | $ mean nothing.
    const struct {
        const char* line;
        List args;
    } cases[] = {
        {"", {}},
        {"  a  b\tc ", {"a", "b", "c"}},
        {"\"a b\" c", {"a b", "c"}},
        {"a\"b c\"d", {"ab cd"}},
        {"\"\"", {""}},
        {"\"a\"\"b\"", {"a\"b"}},
        {"a\\\\b", {"a\\\\b"}},
        {"a\\\"b", {"a\"b"}},
        {"a\\\\\"b c\"", {"a\\b c"}},
        {"a;b|c $(x)", {"a;b|c", "$(x)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(detail::SplitCommandLine(c.line), c.args);
    }
}

TEST(OProcess, OnlySpaceAndTabSeparateArgumentsLineBreaksStayInside) {
    // A general white-space test would also split at line breaks, vertical tabs and form feeds;
    // these rows fail if one is used.
    const struct {
        const char* line;
        List args;
    } cases[] = {
        // clang-format off
        {"line1\nline2", {"line1\nline2"}},
        {"a\r\nb c", {"a\r\nb", "c"}},
        {"\n", {"\n"}},
        {" \r ", {"\r"}},
        {"a\vb\fc", {"a\vb\fc"}},
        {"\"x\ny\" z", {"x\ny", "z"}},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(detail::SplitCommandLine(c.line), c.args);
    }
}

TEST(OProcess, StartsTheProgramWithoutAShell) {
    TempDir dir;
    // A shell would run the second command; started directly, touch makes one file of that name.
    const std::string odd = dir / "a; touch b";
    // The quotes are for the command-line splitter: the name contains spaces and must arrive as
    // one argument.
    Process touch = OProcess::StartProcess("touch", "\"" + odd + "\"");
    EXPECT_EQ(touch.WaitForExit(), 0);
    EXPECT_TRUE(fs::exists(odd));
    EXPECT_FALSE(fs::exists("b"));

    // The quoted part reaches sh as the single script argument of -c, and its status 3 has to come
    // back unchanged.
    Process exit3 = OProcess::StartProcess("/bin/sh", "-c \"exit 3\"");
    EXPECT_EQ(exit3.WaitForExit(), 3);
    EXPECT_TRUE(exit3.HasExited());
    // A program that cannot be found is reported when it is started, not later through an exit
    // code.
    EXPECT_THROW(OProcess::StartProcess(dir / "no-such-program"), Tarvex::IOError);
}
