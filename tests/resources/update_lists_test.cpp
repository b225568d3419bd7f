// The version lists, their comparison and files, the version text, the part table, the
// file-change test, message delivery and the play-time queues, without any thread of the
// update's own.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "UpdateTestSupport.h"
#include "resources/NApp0.h"
#include "resources/NUpdate.h"
#include "resources/NUpdateData.h"
#include "resources/NUpdateInPlay.h"
#include "resources/NUpdateInPlayBefore.h"
#include "zutil/NDir.h"

using namespace QX;
using UpdateTest::File;
using UpdateTest::List;
using UpdateTest::Row;
using Strings = std::vector<std::string>;

namespace {

const std::string K1(32, '1'), K2(32, '2'), K3(32, '3');

// A path of at least length bytes whose every name is short.
std::string LongPath(size_t length) {
    std::string path;
    while (path.size() < length) path += std::string(200, 'p') + "/";
    return path + "f";
}

Strings Paths(const std::vector<NUpdateDataItem>& items) {
    Strings paths;
    for (const auto& item : items) paths.push_back(item.Path);
    return paths;
}

}  // namespace

// ---- rows ----

TEST(NUpdateDataItemTest, ReadsRowsInOrderAndWritesThemBack) {
    auto items =
        NUpdateDataItem::Read("a|ab/x.ab|" + K1 + "|12\r\n\r\nb|t.txt|" + K2 + "|-3|extra|cells\r\nc|p||0", "1.2.3");
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].Part, "a");
    EXPECT_EQ(items[0].Path, "ab/x.ab");
    EXPECT_EQ(items[0].Key, K1);
    EXPECT_EQ(items[0].Size, 12);
    EXPECT_EQ(items[0].Ver, "1.2.3");
    EXPECT_EQ(items[1].Size, -3);
    EXPECT_EQ(items[1].ToString(), "b|t.txt|" + K2 + "|-3") << "cells after the fourth are dropped";
    EXPECT_EQ(items[2].Key, "");
    EXPECT_EQ(items[0].URL(), "1.2.3/a/ab/x.ab");
    EXPECT_EQ(items[0].TempPath(), NDir::Sys_persistentDataPath + "download0/ab/x.ab");
    EXPECT_TRUE(NUpdateDataItem::Read("", "v").empty());
    EXPECT_EQ(NUpdateDataItem::Read("a|b\rc|k|1", "")[0].Path, "b\rc") << "only \"\\r\\n\" ends a row";
}

TEST(NUpdateDataItemTest, AMalformedRowFailsTheWholeRead) {
    for (const char* bad : {"a|p|k", "a|p|k|x", "a|p|k|", "a|p|k|2147483648", "a|p|k|1.5", "a|p|k|0x10"}) {
        const std::string text = "a|good|" + K1 + "|1\r\n" + bad + "\r\n";
        EXPECT_THROW(NUpdateDataItem::Read(text, ""), std::invalid_argument) << bad;
    }
    EXPECT_EQ(NUpdateDataItem::Read("a|p|k| 2147483647 ", "")[0].Size, 2147483647);
    EXPECT_EQ(NUpdateDataItem::Read("a|p|k|+7", "")[0].Size, 7);
}

// ---- CsVer ----

TEST(NUpdateDataItemTest, DownloadUrlsEscapeEachNameAndKeepTheSlashes) {
    struct Case {
        std::string path, escaped;
    };
    // clang-format off
    const std::vector<Case> cases = {{"ab/x.ab", "ab/x.ab"},
                                     {"n/a b.txt", "n/a%20b.txt"},
                                     {"h#1.txt", "h%231.txt"},
                                     {"q?1.txt", "q%3F1.txt"},
                                     {"p%41.txt", "p%2541.txt"},
                                     {"\xC3\xBC/+&=;.txt", "%C3%BC/%2B%26%3D%3B.txt"},
                                     {"a-b_c~d/e.f", "a-b_c~d/e.f"}};
    // clang-format on
    for (const auto& c : cases) {
        const NUpdateDataItem item{"part 1", c.path, K1, 1, "1.0.0"};
        EXPECT_EQ(item.EscapedURL(), "1.0.0/part%201/" + c.escaped) << c.path;
        EXPECT_EQ(item.EscapedPlayTimeURL(), "1.0.0/" + c.escaped) << c.path;
        EXPECT_EQ(item.URL(), "1.0.0/part 1/" + c.path) << "the text form stays as it is";
    }
}

TEST(CsVerTest, Table) {
    struct Case {
        std::string text, ver, verB, v3;
        std::int32_t n1, n2, n3;
        bool isTrue, isVer0;
        std::string ver0;
    };
    const Case cases[] = {
        {" 1.2.3 ", "1.2.3", "1.2", "3", 1, 2, 3, true, false, "1.2.0"},
        {"1.2.0", "1.2.0", "1.2", "0", 1, 2, 0, true, true, "1.2.0"},
        {"1.2", "1.2", "", "", 0, 0, 2147483647, false, false, ".0"},
        {"1.2.3.4", "1.2.3.4", "", "", 0, 0, 2147483647, false, false, ".0"},
        {"1.2.x", "1.2.x", "", "x", 0, 0, 2147483647, false, false, ".0"},
        {"a.2.7", "a.2.7", "a.2", "7", 0, 2, 7, true, false, "a.2.0"},
        {"", "", "", "", 0, 0, 2147483647, false, false, ".0"},
    };
    for (const auto& c : cases) {
        CsVer v(c.text);
        EXPECT_EQ(v._ver, c.ver) << c.text;
        EXPECT_EQ(v.ToString(), c.ver) << c.text;
        EXPECT_EQ(v._verB, c.verB) << c.text;
        EXPECT_EQ(v._v3, c.v3) << c.text;
        EXPECT_EQ(v._n1, c.n1) << c.text;
        EXPECT_EQ(v._n2, c.n2) << c.text;
        EXPECT_EQ(v._n3, c.n3) << c.text;
        EXPECT_EQ(v.IsTrue(), c.isTrue) << c.text;
        EXPECT_EQ(v.IsVer0(), c.isVer0) << c.text;
        EXPECT_EQ(v.GetVer0(), c.ver0) << c.text;
    }
    EXPECT_EQ(CsVer("1.2.x")._v1, "1");
}

// ---- NUpdateData ----

class UpdateLists : public UpdateStateTest {
protected:
    UpdateLists() { NUpdate::Init(); }
    NUpdateData& data() { return *NUpdate::_data; }
};

TEST_F(UpdateLists, UrlsAreJoinedAsText) {
    data()._verUrl = "http://cdn/x/";
    data()._updateVer = CsVer("1.0.4");
    EXPECT_EQ(data().UpdatePartInfoUrl(), "http://cdn/x/1.0.4/verPart.txt");
    EXPECT_EQ(data().GetDownloadUrl("p/q"), "http://cdn/x/p/q");
    data()._verBigUrl = "https://store/app.apk";
    EXPECT_EQ(data().GetNewApkUrl(), "https://store/app.apk");
    data()._verBigUrl = "pkg/x.apk";
    EXPECT_EQ(data().GetNewApkUrl(), "http://cdn/x/pkg/x.apk");
}

TEST_F(UpdateLists, AddDataItemUpFiltersByPartAndAccumulates) {
    const std::string text = "a|1|" + K1 + "|1\r\nb|2|" + K1 + "|2\r\na|3|" + K1 + "|3\r\n";
    data().AddDataItem_Up(text, "v1", {"a"});
    EXPECT_EQ(data()._dataUp.Count(), 2u);
    EXPECT_FALSE(data()._dataUp.ContainsKey("2"));
    data().AddDataItem_Up("b|1|" + K2 + "|9\r\nb|2|" + K2 + "|2\r\n", "v2", {});
    ASSERT_EQ(data()._dataUp.Count(), 3u);
    auto one = data()._dataUp["1"];
    ASSERT_TRUE(one);
    EXPECT_EQ(one->Key, K2) << "a path read again takes the later row";
    EXPECT_EQ(one->Ver, "v2");
    Strings order;
    for (const auto& [path, row] : data()._dataUp) order.emplace_back(path);
    EXPECT_EQ(order, (Strings{"1", "3", "2"})) << "a replaced path keeps its place";
    EXPECT_THROW(data().AddDataItem_Up("a|x|k|1\r\na|y|k\r\n", "v", {}), std::invalid_argument);
    EXPECT_FALSE(data()._dataUp.ContainsKey("x")) << "a malformed text adds nothing";
}

TEST_F(UpdateLists, RowsWhosePathLeavesTheFolderAreSkippedWithAnErrorNamingThem) {
    const Strings outside = {
        "../evil.txt", "ab/../../evil", "ab\\..\\..\\evil", "/etc/passwd", "\\abs", "C:/x.ab", "c:x", "..", ""};
    std::string text = "a|ok/ok.ab|" + K1 + "|1\r\n";
    for (const auto& path : outside) text += "a|" + path + "|" + K1 + "|1\r\n";
    data().AddDataItem_Up(text, "v", {});
    EXPECT_EQ(data()._dataUp.Count(), 1u);
    EXPECT_TRUE(data()._dataUp.ContainsKey("ok/ok.ab"));
    for (const auto& path : outside)
        EXPECT_TRUE(log->AnyContaining(Engine::LogLevel::Error, "a|" + path + "|" + K1 + "|1")) << path;
    EXPECT_EQ(log->Count(Engine::LogLevel::Error), outside.size());
    for (const auto& path : {"a/b..c", "..a/b", "a/..b", "./x"}) EXPECT_TRUE(NUpdateData::IsInsidePath(path)) << path;
}

// A control character in a path would cut it short (NUL) or hide in a log line: such rows are
// skipped like paths that leave the folder, and the error line shows them with "?".
TEST_F(UpdateLists, RowsWhosePathHoldsAControlCharacterAreSkipped) {
    struct Case {
        std::string path, shown;
    };
    const std::vector<Case> cases = {{std::string("ab/x.ab\0.txt", 12), "ab/x.ab?.txt"},
                                     {"ab/\nfake.ab", "ab/?fake.ab"},
                                     {"ab/t\tab.ab", "ab/t?ab.ab"},
                                     {"ab/\x1b[2J.ab", "ab/?[2J.ab"},
                                     {"ab/del\x7f.ab", "ab/del?.ab"}};
    std::string text = "a|ok/ok.ab|" + K1 + "|1\r\n";
    for (const auto& c : cases) text += "a|" + c.path + "|" + K1 + "|1\r\n";
    data().AddDataItem_Up(text, "v", {});
    EXPECT_EQ(data()._dataUp.Count(), 1u);
    for (const auto& c : cases) {
        EXPECT_FALSE(data()._dataUp.ContainsKey(c.path)) << c.shown;
        EXPECT_TRUE(log->AnyContaining(Engine::LogLevel::Error, "a|" + c.shown + "|" + K1 + "|1")) << c.shown;
    }
    EXPECT_EQ(log->Count(Engine::LogLevel::Error), cases.size());
}

// Rows that name the update's own files (the download folder, the version mark, the part table,
// the installed list) would be overwritten by the update itself or deleted with the download
// folder, yet stay recorded: they are skipped with an error line, like paths that leave the
// folder. Rows whose path can never be written are skipped the same way instead of being
// retried for ever.
TEST_F(UpdateLists, RowsNamingTheUpdatesOwnFilesOrThatCanNeverBeWrittenAreSkipped) {
    struct Case {
        std::string path;
        const char* why;
    };
    const std::vector<Case> skipped = {{"download0/x.txt", "own"},
                                       {"download0", "own"},
                                       {"download0\\x.txt", "own"},
                                       {"./download0/x.txt", "own"},
                                       {"verID.txt", "own"},
                                       {"verPart.txt", "own"},
                                       {"verDataNew.bytes", "own"},
                                       {"./verID.txt", "own"},
                                       {"VERID.TXT", "own"},
                                       {".", "never written"},
                                       {"a/", "never written"},
                                       {"a/.", "never written"},
                                       {"a\\", "never written"},
                                       {"a/" + std::string(256, 'n') + "/b", "never written"},
                                       {std::string(256, 'n'), "never written"},
                                       {LongPath(4200), "never written"}};
    const Strings kept = {"a/verID.txt",
                          "download01/x",
                          "verData.bytes",
                          "x/download0/y",
                          "a//b",
                          std::string(255, 'n'),
                          "a/" + std::string(255, 'n')};
    std::string text;
    for (const auto& c : skipped) text += "a|" + c.path + "|" + K1 + "|1\r\n";
    for (const auto& path : kept) text += "a|" + path + "|" + K1 + "|1\r\n";
    data().AddDataItem_Up(text, "v", {});
    for (const auto& c : skipped) {
        EXPECT_FALSE(data()._dataUp.ContainsKey(c.path)) << c.why << ": " << c.path.substr(0, 40);
        EXPECT_TRUE(log->AnyContaining(Engine::LogLevel::Error, "a|" + c.path + "|" + K1 + "|1"))
            << c.path.substr(0, 40);
    }
    for (const auto& path : kept) EXPECT_TRUE(data()._dataUp.ContainsKey(path)) << path.substr(0, 40);
    EXPECT_EQ(log->Count(Engine::LogLevel::Error), skipped.size());
}

// A path beyond ASCII is recorded in the installed list as it is, so that the next run finds it
// installed and has nothing to fetch; ASCII rows keep their bytes.
TEST_F(UpdateLists, NonAsciiPathsAreRecordedAsTheyAreAndTheUpdateSettles) {
    const std::string remote =
        "a|\xC3\xBC/\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt|" + K1 + "|1\r\na|plain.txt|" + K2 + "|2\r\n";
    data().AddDataItem_Up(remote, "v", {});
    ComputeFetchList();
    ASSERT_EQ(data()._data.size(), 2u);
    ZFile::CreateFile(data().GetNewVerData(), Persistent("verDataNew.bytes"));
    EXPECT_EQ(UpdateTest::ReadList(Persistent("verDataNew.bytes")),
              "a|plain.txt|" + K2 + "|2\r\na|\xC3\xBC/\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt|" + K1 + "|1\r\n");

    NUpdate::Init();
    data().AddDataItem_Up(remote, "v", {});
    ComputeFetchList();
    EXPECT_TRUE(data()._data.empty()) << Paths(data()._data).front();
}

// A part list saved with a byte-order mark names its first part without the mark.
TEST_F(UpdateLists, AVersionListsByteOrderMarkIsNoPartOfItsFirstRow) {
    // clang-format off
    data().AddDataItem_Up("\xEF\xBB\xBF" "a|1|" + K1 + "|1\r\nb|2|" + K1 + "|2\r\n", "v1", {"a"});
    // clang-format on
    ASSERT_TRUE(data()._dataUp.ContainsKey("1")) << "the first row belongs to part a";
    EXPECT_EQ(data()._dataUp["1"]->Part, "a");
    // clang-format off
    auto items = NUpdateDataItem::Read("a|1|" + K1 + "|1\r\n\xEF\xBB\xBF" "b|2|" + K1 + "|2", "v");
    // clang-format on
    ASSERT_EQ(items.size(), 2u);
    // clang-format off
    EXPECT_EQ(items[1].Part, "\xEF\xBB\xBF" "b") << "only a mark at the start is dropped";
    // clang-format on
}

TEST_F(UpdateLists, APartListsByteOrderMarkIsNoPartOfItsFirstName) {
    struct Case {
        std::string list;
        Strings names;
    };
    // clang-format off
    const std::vector<Case> cases = {{"\xEF\xBB\xBF" "a:True\r\nb", {"a", "b"}},
                                     {"\xEF\xBB\xBF" "a", {"a"}},
                                     {"a:True\r\n\xEF\xBB\xBF" "b", {"a", "\xEF\xBB\xBF" "b"}},  // only at the start
                                     {"\xEF\xBB\xBF", {}}};
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(NUpdate::PartNames(c.list), c.names) << c.list;
    NUpdate::VerParts.emplace();
    // clang-format off
    NUpdate::SetAndSaveUpdatePartInfo("\xEF\xBB\xBF" "a:True\r\nb");
    // clang-format on
    EXPECT_EQ(TestSupport::ReadFile(Persistent("verPart.txt")), "a:False\r\nb:False");
}

// A malformed list makes the whole read fail with one short line, whatever its length.
TEST_F(UpdateLists, AMalformedRowIsNamedOnOneShortLine) {
    const std::string lfOnly = "a|x|" + K1 + "|1\n" + std::string(5000, 'y');
    try {
        data().AddDataItem_Up(lfOnly, "v", {});
        FAIL() << "read";
    } catch (const std::invalid_argument& e) {
        const std::string what = e.what();
        EXPECT_EQ(what.find('\n'), std::string::npos);
        EXPECT_LT(what.size(), 200u);
        EXPECT_NE(what.find("a|x|" + K1 + "|1 y"), std::string::npos) << what;
    }
}

// The comparison rules, one path per rule, over lists read from their files.
TEST_F(UpdateLists, GetUpdateDatasComparesWithTheInstalledListFirst) {
    // clang-format off
    UpdateTest::WriteList(Streaming("verData.bytes"), "a|changedInstalled|" + K1 + "|1\r\n"  // the remote key
                                                          "a|sameShipped|" + K1 + "|1\r\n"
                                                          "a|installedSame|" + K2 + "|1\r\n"
                                                          "a|shippedOther|" + K1 + "|1\r\n"
                                                          "a|onlyLocal|" + K1 + "|1\r\n");
    UpdateTest::WriteList(Persistent("verDataNew.bytes"), "a|changedInstalled|" + K2 + "|1\r\n"
                                                              "a|installedSame|" + K1 + "|999\r\n"  // size differs
                                                              "a|onlyInstalled|" + K1 + "|1\r\n");
    data().AddDataItem_Up("a|new|" + K1 + "|5\r\n"                // in neither list: fetched
                          "a|installedSame|" + K1 + "|1\r\n"      // installed key equal: skipped
                          "a|sameShipped|" + K1 + "|1\r\n"        // shipped key equal, not installed: skipped
                          "b|changedInstalled|" + K1 + "|3\r\n"   // installed key differs: fetched
                          "a|shippedOther|" + K3 + "|1\r\n",      // shipped key differs: fetched
                          "1.1.0", {});
    // clang-format on
    ComputeFetchList();
    EXPECT_EQ(Paths(data()._data), (Strings{"new", "changedInstalled", "shippedOther"}))
        << "in the remote list's order";
    EXPECT_EQ(data()._dataDt.Count(), 3u);
    EXPECT_EQ(data()._dataDt["changedInstalled"]->Part, "b") << "the remote item is fetched";
    EXPECT_EQ(data()._dataDt["changedInstalled"]->Ver, "1.1.0");
    EXPECT_TRUE(data()._dataLocalNew->ContainsKey("onlyInstalled")) << "nothing is deleted";
    EXPECT_EQ(data()._dataLocal->Count(), 5u);
    EXPECT_EQ(log->Count(Engine::LogLevel::Error), 0u);
}

TEST_F(UpdateLists, LocalListsThatDoNotReadCountAsEmptyAndTheUpdateGoesOn) {
    UpdateTest::WriteList(Streaming("verData.bytes"), "a|shipped|" + K1 + "|1\r\n");
    UpdateTest::WriteList(Persistent("verDataNew.bytes"), "a|shipped|" + K2 + "|1\r\na|broken row\r\n");
    data().AddDataItem_Up("a|shipped|" + K1 + "|1\r\na|other|" + K1 + "|1\r\n", "v", {});
    ComputeFetchList();
    EXPECT_EQ(Paths(data()._data), (Strings{"other"})) << "the installed list counts as empty: the shipped key decides";
    EXPECT_EQ(data()._dataLocalNew->Count(), 0u);
    EXPECT_TRUE(log->AnyContaining(Engine::LogLevel::Error, "verDataNew.bytes does not read"));

    // Bytes that do not inflate, and no files at all: empty lists, no error of ours.
    log->Clear();
    TestSupport::WriteFile(Persistent("verDataNew.bytes"), "not zlib");
    std::filesystem::remove(Streaming("verData.bytes"));
    ComputeFetchList();
    EXPECT_EQ(Paths(data()._data), (Strings{"shipped", "other"}));
    EXPECT_FALSE(log->AnyContaining(Engine::LogLevel::Error, "does not read"));
}

TEST_F(UpdateLists, GetNewVerDataKeepsInstalledRowsInPlaceAndAppendsNewOnesInPathOrder) {
    // clang-format off
    UpdateTest::WriteList(Persistent("verDataNew.bytes"), "a|z/old|" + K1 + "|1\r\na|changed|" + K1 + "|1\r\na|kept|" + K1 + "|1\r\n");
    data().AddDataItem_Up("a|b|" + K2 + "|1\r\n"
                          "a|changed|" + K2 + "|22\r\n"
                          "a|a1|" + K2 + "|1\r\n"
                          "a|Ab|" + K2 + "|1\r\n"
                          "a|A/x|" + K2 + "|1\r\n"
                          "a|ab|" + K2 + "|1\r\n"
                          "a|a_1|" + K2 + "|1\r\n",
                          "v", {});
    // clang-format on
    ComputeFetchList();
    const auto bytes = data().GetNewVerData();
    auto text = ZlibCompress::DecompressBytes(bytes);
    ASSERT_TRUE(text);
    // The culture's order: punctuation before digits before letters, letters without regard to
    // case first, then lower case before upper case.
    // clang-format off
    EXPECT_EQ(std::string(text->begin(), text->end()),
              "a|z/old|" + K1 + "|1\r\n"
              "a|changed|" + K2 + "|22\r\n"
              "a|kept|" + K1 + "|1\r\n"
              "a|a_1|" + K2 + "|1\r\n"
              "a|A/x|" + K2 + "|1\r\n"
              "a|a1|" + K2 + "|1\r\n"
              "a|ab|" + K2 + "|1\r\n"
              "a|Ab|" + K2 + "|1\r\n"
              "a|b|" + K2 + "|1\r\n");
    // clang-format on
    EXPECT_EQ(Paths(data()._data), (Strings{"a_1", "A/x", "a1", "ab", "Ab", "b", "changed"})) << "_data is sorted too";
}

TEST(NUpdateDataTest, GetNewVerDataTakesTheLastRowOfAPathGivenTwice) {
    // Fetched rows set by hand, in no order, one path twice (new) and one twice (installed).
    NUpdateData lists;
    lists._dataLocalNew.emplace();
    lists._dataLocalNew->Add("m/old", {"a", "m/old", "k0", 1, ""});
    lists._dataLocalNew->Add("keep", {"a", "keep", "k0", 2, ""});
    lists._data = {{"a", "z", "k1", 3, "v"}, {"a", "m/old", "k1", 4, "v"}, {"a", "b", "k1", 5, "v"},
                   {"a", "z", "k2", 6, "v"}, {"a", "m/old", "k2", 7, "v"}, {"a", "c/d", "k1", 8, "v"},
                   {"a", "b", "k3", 9, "v"}};
    for (int round = 0; round < 2; ++round) {  // the same bytes when asked again
        auto text = ZlibCompress::DecompressBytes(lists.GetNewVerData());
        ASSERT_TRUE(text);
        EXPECT_EQ(std::string(text->begin(), text->end()),
                  "a|m/old|k2|7\r\n"
                  "a|keep|k0|2\r\n"
                  "a|b|k3|9\r\n"
                  "a|c/d|k1|8\r\n"
                  "a|z|k2|6\r\n")
            << round;
    }
    std::vector<std::string> sorted;
    for (const auto& item : lists._data) sorted.push_back(item.Path + "=" + item.Key);
    EXPECT_EQ(sorted, (std::vector<std::string>{"b=k1", "b=k3", "c/d=k1", "m/old=k1", "m/old=k2", "z=k1", "z=k2"}))
        << "_data is sorted by path, rows of one path in their order";
}

TEST(NUpdateDataTest, ListFilesAreUtf8AndNeedTheLocalLists) {
    EXPECT_EQ(NUpdateData::ToAscii("ab/\xE4\xB8\xAD.txt|\xF0\x9F\x98\x80|\xFF"), "ab/?.txt|??|?");
    NUpdateData lists;
    EXPECT_THROW(lists.GetNewVerData(), std::logic_error);
    lists._dataLocalNew.emplace();
    lists._data.push_back({"a", "\xE4\xB8\xAD", "k", 1, "v"});
    auto text = ZlibCompress::DecompressBytes(lists.GetNewVerData());
    ASSERT_TRUE(text);
    EXPECT_EQ(std::string(text->begin(), text->end()), "a|\xE4\xB8\xAD|k|1\r\n");
}

// ---- NUpdate ----

TEST_F(UpdateLists, FileIsChangedTable) {
    const std::string body = "0123456789";
    const NUpdateDataItem d{"a", "f", ZEncrypt::MD5(body), static_cast<std::int32_t>(body.size()), ""};
    struct Case {
        const char* what;
        std::optional<std::string> content;
        bool changed;
    };
    const Case cases[] = {
        {"missing", std::nullopt, true},
        {"one byte longer", body + "x", true},
        {"same size, other bytes", std::string("0123456788"), true},
        {"exact copy", body, false},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(Persistent("f"));
        if (c.content) TestSupport::WriteFile(Persistent("f"), *c.content);
        EXPECT_EQ(NUpdate::FileIsChanged(Persistent("f"), d), c.changed) << c.what;
    }
    std::filesystem::create_directories(Persistent("dir"));
    EXPECT_TRUE(NUpdate::FileIsChanged(Persistent("dir"), d)) << "a folder is no copy";
    EXPECT_EQ(NUpdate::GetDownloadDir(), NDir::Sys_persistentDataPath + "download0/");
    EXPECT_EQ(NUpdate::GetPartDes(3), "Part3");
}

// A run killed while it wrote one of its lists leaves the temporary file beside it: the next
// update removes those of processes that are gone, and nothing else.
TEST_F(UpdateLists, TheNextUpdateRemovesLeftoverTemporaryListFiles) {
    const pid_t gone = fork();
    if (gone == 0) _exit(0);
    ASSERT_GT(gone, 0);
    waitpid(gone, nullptr, 0);
    const std::string dead = std::to_string(gone), live = std::to_string(getpid());
    const Strings removed = {".verID.txt.tmp-" + dead + "-0", ".verPart.txt.tmp-" + dead + "-12",
                             ".verDataNew.bytes.tmp-" + dead + "-3", ".verInstalling.txt.tmp-" + dead + "-4"};
    // clang-format off
    const Strings kept = {".verID.txt.tmp-" + live + "-5",  // a write under way in a live process
                          ".other.txt.tmp-" + dead + "-0", "verID.txt", ".verID.txt.tmp-x-1", "ab/.verID.txt.tmp-" + dead + "-0"};
    // clang-format on
    for (const auto& name : removed) TestSupport::WriteFile(Persistent(name), "torn");
    for (const auto& name : kept) TestSupport::WriteFile(Persistent(name), "kept");
    NUpdate::Init();
    for (const auto& name : removed) EXPECT_FALSE(std::filesystem::exists(Persistent(name))) << name;
    for (const auto& name : kept) EXPECT_TRUE(std::filesystem::exists(Persistent(name))) << name;
}

TEST_F(UpdateLists, PartTableReadsItsFileAndLogsBadRows) {
    TestSupport::WriteFile(Streaming("verPart.txt"), "packaged:True");
    TestSupport::WriteFile(Persistent("verPart.txt"), "a:True\r\nb:maybe\r\n\r\na:False\r\nc\r\nd: false \r\ne:TRUE:x");
    bool ended = false;
    NUpdate::CheckUpdatePart([&] { ended = true; });
    ASSERT_TRUE(NUpdate::VerParts) << "the table is there at once";
    EXPECT_EQ(NUpdate::VerParts.Get()->Count(), 0u);
    ASSERT_TRUE(FramesUntil([&] { return ended; }));
    Strings rows;
    const auto table = NUpdate::VerParts.Get();
    for (const auto& [name, done] : table->_data) rows.push_back(name + "=" + (done ? "1" : "0"));
    EXPECT_EQ(rows, (Strings{"a=1", "d=0", "e=1"}));
    EXPECT_EQ(log->Texts(Engine::LogLevel::Error),
              (Strings{"更新信息解析错误:b:maybe", "更新信息解析错误:a:False", "更新信息解析错误:c"}));

    // Without a persistent copy the packaged one is read; without either the table is empty.
    std::filesystem::remove(Persistent("verPart.txt"));
    ended = false;
    NUpdate::CheckUpdatePart([&] { ended = true; });
    ASSERT_TRUE(FramesUntil([&] { return ended; }));
    EXPECT_TRUE(NUpdate::VerParts.Get()->ContainsKey("packaged"));
}

TEST_F(UpdateLists, PartTableRules) {
    EXPECT_THROW(NUpdate::IsUpdateEnd({}), std::logic_error) << "CheckUpdatePart comes first";
    EXPECT_THROW(NUpdate::UpdatePartEnd({"a"}), std::logic_error);
    NUpdate::VerParts.emplace();
    EXPECT_TRUE(NUpdate::IsUpdateEnd({})) << "an empty table is complete";
    EXPECT_TRUE(NUpdate::IsUpdateEnd({"x"})) << "a name the table lacks counts as complete";
    NUpdate::VerParts.With([](auto& table) { table->Add("x", false); });
    EXPECT_FALSE(NUpdate::IsUpdateEnd({"x"}));
    EXPECT_FALSE(NUpdate::IsUpdateEnd({}));
    EXPECT_TRUE(NUpdate::IsUpdateEnd({"y"}));

    NUpdate::VerParts.emplace();
    NUpdate::VerParts.With([](auto& table) { table->Add("b", false); });
    NUpdate::UpdatePartEnd({"a"});
    EXPECT_EQ(TestSupport::ReadFile(Persistent("verPart.txt")), "b:False\r\na:True");

    NUpdate::VerParts.emplace();
    NUpdate::VerParts.With([](auto& table) { table->Add("a", true); });
    NUpdate::SetAndSaveUpdatePartInfo("a:True\r\n\r\nc");
    EXPECT_EQ(TestSupport::ReadFile(Persistent("verPart.txt")), "a:False\r\nc:False");
    EXPECT_FALSE(NUpdate::IsUpdateEnd({"a"}));
}

TEST_F(UpdateLists, MessagesReachTheMainThreadQueueOnlyWhenACallbackIsSet) {
    Strings seen;
    NUpdate::OnMsg("dropped", "");  // no callback yet: nothing posted
    NUpdate::_onMsg = [&](const std::string& e, const std::string& arg) { seen.push_back("msg " + e + " " + arg); };
    NUpdate::_onTip = [&](const std::string& e) { seen.push_back("tip " + e); };
    NUpdate::_onEnd = [&] { seen.push_back("end"); };
    NUpdate::OnMsg("sys@8", "0/3");
    NUpdate::OnTip("ab/x.ab");
    NUpdate::OnEnd();
    EXPECT_TRUE(seen.empty()) << "posted, not called";
    VR::NThread::Update();
    EXPECT_EQ(seen, (Strings{"msg sys@8 0/3", "tip ab/x.ab", "end"}));

    seen.clear();
    NUpdate::OnMsg("sys@8", "late");
    NUpdate::OnEnd();
    NUpdate::_onMsg = [&](const std::string& e, const std::string& arg) { seen.push_back("new " + e + " " + arg); };
    NUpdate::_onEnd = nullptr;
    VR::NThread::Update();
    EXPECT_EQ(seen, (Strings{"new sys@8 late"})) << "the callback as it is set when the action runs";
}

TEST_F(UpdateLists, NeedLoadInsideTheEditorOnlyWithEditorUpdate) {
    data()._data.push_back({"a", "f", K1, 7, "v"});
    data()._data.push_back({"a", "g", K1, 5, "v"});
    NUpdate::Init_UpdateNormal({"a"});
    EXPECT_EQ(NUpdate::_updateNormal->_sizeT, 12);
    EXPECT_EQ(NUpdate::_updateNormal->_nT, 2);
    EXPECT_EQ(NUpdate::_updateNormal->GetSize(), 0);
    EXPECT_EQ(NUpdate::_updateNormal->_n(), 0);
    EXPECT_TRUE(NUpdate::_updateNormal->NeedLoad());
    NResBase::IsEditor = true;
    EXPECT_FALSE(NUpdate::_updateNormal->NeedLoad());
    NApp0::IsEditorUpdate = true;
    EXPECT_TRUE(NUpdate::_updateNormal->NeedLoad());
    NApp0::IsEditorUpdate = false;
    data()._data.clear();
    NUpdate::Init_UpdateNormal({});
    NResBase::IsEditor = false;
    EXPECT_FALSE(NUpdate::_updateNormal->NeedLoad());
}

// ---- play-time queues ----

TEST_F(UpdateLists, BeforePlayQueuesOnlyEssentialFilesWhosePersistentCopyDiffers) {
    NUpdateInPlayBefore before;
    before.Init();
    EXPECT_FALSE(before.NeedLoad()) << "none of the six in the fetch list";

    const File nav{"a", "ab/sc/navmesh.ab", "nav"}, txt{"a", "Language/chs/txt.bytes", "txt"},
        other{"a", "ab/other.ab", "other"}, bg{"a", "ab/ui/panlogin_bg.ab", "bg"};
    data().AddDataItem_Up(List({other, bg, txt, nav}), "v", {});
    ComputeFetchList();
    TestSupport::WriteFile(Persistent(txt.path), txt.body);  // already in place
    before.Init();
    ASSERT_TRUE(before.NeedLoad());
    EXPECT_EQ(before._nT, 2);
    EXPECT_EQ(before._sizeT, 5);
    ASSERT_EQ(before._data.size(), 2u);
    EXPECT_EQ(before._data[0].Path, nav.path) << "in the list of essential files' order";
    EXPECT_EQ(before.GetItem()->Path, nav.path);
    EXPECT_EQ(before.GetItem()->Path, bg.path);
    EXPECT_FALSE(before.GetItem());

    TestSupport::WriteFile(Persistent(nav.path), nav.body);
    TestSupport::WriteFile(Persistent(bg.path), bg.body);
    before.Init();
    EXPECT_FALSE(before.NeedLoad()) << "every persistent copy matches";
}

TEST_F(UpdateLists, InPlayServesRequestedFilesFirstAndEachFileOnce) {
    data().AddDataItem_Up(
        "a|x/one|" + K1 + "|1\r\na|x/two|" + K1 + "|1\r\na|x/three|" + K1 + "|1\r\na|x/Four|" + K1 + "|1\r\n", "v", {});
    ComputeFetchList();
    for (const auto& item : data()._data) NUpdateInPlay::_data.push_back(item);  // as Start queues them

    auto request = [](const std::string& path) {
        NL_Info info;
        info._path = path;
        return info;
    };
    EXPECT_FALSE(NUpdateInPlay::IsLoading(request("elsewhere"))) << "outside the fetch list";
    EXPECT_FALSE(NUpdateInPlay::IsLoaded(request("x/one"))) << "nothing arrived yet";
    NUpdateInPlay::_dataLoaded.Add("x/two", {});
    EXPECT_FALSE(NUpdateInPlay::IsLoading(request("x/two"))) << "installed already";
    EXPECT_TRUE(NUpdateInPlay::IsLoading(request("x/Four")));
    EXPECT_TRUE(NUpdateInPlay::IsLoading(request("x/Four")));
    EXPECT_FALSE(NUpdateInPlay::IsLoaded(request("x/Four")));

    auto next = NUpdateInPlay::GetItem();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->Path, "x/Four") << "asked for first";
    NUpdateInPlay::_dataLoaded.Add("x/Four", *next);  // installed
    EXPECT_TRUE(NUpdateInPlay::IsLoaded(request("x/Four")));
    EXPECT_FALSE(NUpdateInPlay::IsLoaded(request("x/four"))) << "keys compare exactly";
    Strings rest;
    while (auto item = NUpdateInPlay::GetItem()) {
        rest.push_back(item->Path);
        NUpdateInPlay::_dataLoaded.Add(item->Path, *item);
    }
    EXPECT_EQ(rest, (Strings{"x/one", "x/three"}))
        << "the second ask, the installed file and the listed copy are passed over";

    EXPECT_TRUE(NUpdateInPlay::AddLoadFirst_noLock("x/one"));
    EXPECT_FALSE(NUpdateInPlay::AddLoadFirst_noLock("nope"));
    EXPECT_EQ(NUpdateInPlay::_dataFirst.size(), 1u);
    NUpdateInPlay::Dispose();
    EXPECT_TRUE(NUpdateInPlay::_dataFirst.empty());
    EXPECT_EQ(NUpdateInPlay::_dataLoaded.Count(), 0u);

    NUpdate::IsInited = false;
    EXPECT_FALSE(NUpdateInPlay::IsLoading(request("x/three"))) << "no update";
}
