/*
 * Exercises an ordered store of text keys and values, from parsing and typed access to saving on
 * disk. A store is filled from text or by Set, then compared through single values or through its
 * joined Text, while the file tests work in a temporary folder and look at the bytes written.
 * Numbers and dates use one text form whatever culture is in force. The tests at the end run Save
 * against POSIX permissions, links, locks and size limits, with a child process taking the limit
 * so that a write can fail or be killed without harming the test run.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "foundation/Culture.h"
#include "foundation/Errors.h"
#include "foundation/OConfig.h"
#include "foundation/OTextFile.h"

using Tarvex::List;
using Tarvex::Collections::OConfig;
using TestSupport::ReadFile;
using TestSupport::TempDir;
using TestSupport::WriteFile;
namespace fs = std::filesystem;

// Each member is a single bit, so names can be combined: Left and Top give 1 | 4 = 5.
enum class Side { Left = 1, Right = 2, Top = 4 };
// Supplies the names for turning Side into text and back. The specialization has to stand before
// the first use of Side in a store call, since the compiler would otherwise already have
// instantiated the general template.
template <>
struct Tarvex::EnumMembers<Side> {
    static constexpr std::pair<Side, std::string_view> Members[] = {
        {Side::Left, "Left"}, {Side::Right, "Right"}, {Side::Top, "Top"}};
};

TEST(OConfig, ReadsRowsSkippingThoseWithoutKeyAndValue) {
    // Four rows survive: a, b, e and f. The row "d:" ends right at its separator and is skipped,
    // whereas the space in "e: " is enough to make it a key with an empty value. Spaces around b
    // and 2 are trimmed, and f is cut at its first separator, leaving x:y.
    const auto config = OConfig::CreateByData("a:1\r\n\r\nb : 2 \r\nc\r\n:9\r\nd:\r\ne: \r\nf:x:y");
    EXPECT_EQ(config.Count(), 4);
    EXPECT_EQ(config.GetString("a"), "1");
    EXPECT_EQ(config.GetString("b"), "2");
    EXPECT_EQ(config.GetString("e"), "");
    EXPECT_EQ(config.GetString("f"), "x:y");
    for (const char* skipped : {"c", "d", ""}) EXPECT_FALSE(config.Has(skipped)) << skipped;
}

TEST(OConfig, ARowBeginningWithTheSeparatorTakesTheValueAfterItsKey) {
    // Separators in front of the key are passed over, and the value starts after the first one
    // behind it. In "::c::d:e" the key is c and everything after the next colon, ":d:e", is the
    // value.
    const auto config = OConfig::CreateByData(":a:b\r\n::c::d:e");
    EXPECT_EQ(config.GetString("a"), "b");
    EXPECT_EQ(config.GetString("c"), ":d:e");
}

TEST(OConfig, ALoneLineFeedStaysInsideItsRow) {
    // Rows end at a carriage return plus line feed by default, so the whole text is one row and
    // its second colon belongs to the value.
    const auto config = OConfig::CreateByData("a:1\nb:2");
    EXPECT_EQ(config.Count(), 1);
    EXPECT_EQ(config.GetString("a"), "1\nb:2");
}

TEST(OConfig, ARepeatedKeyFailsTheReadAndKeepsTheStore) {
    auto config = OConfig::CreateByData("x:0");
    // The key "a " is trimmed to a and so repeats the first row. The old entry x must survive,
    // which means the new rows may not replace the store until all of them have been read.
    EXPECT_THROW(config.LoadByData("a:1\r\na :2"), Tarvex::DuplicateKeyError);
    EXPECT_EQ(config.Text(), "x:0");
}

TEST(OConfig, OtherSeparatorsStayForLaterReadsAndTexts) {
    // The row separator comes first and the key separator second; Text joins with the same pair
    // that the read used.
    auto config = OConfig::Get(";", "=");
    config.LoadByData("a=1;b=2");
    EXPECT_EQ(config.GetString("b"), "2");
    config.Set("c", "3");
    EXPECT_EQ(config.Text(), "a=1;b=2;c=3");
}

TEST(OConfig, SavingWithOrWithoutSpacesDecidesWhetherEmptyValuesComeBack) {
    TempDir dir;
    OConfig config;
    config.Set("a", "1");
    config.Set("b", "");
    // The file starts with the UTF-8 byte order mark. In the expected text the mark is a literal
    // of its own, because \xBF followed directly by the letter a would be read as one longer hex
    // escape.
    config.Save(dir / "plain.txt");
    // clang-format off
    EXPECT_EQ(ReadFile(dir / "plain.txt"), "\xEF\xBB\xBF" "a:1\r\nb:");
    // clang-format on
    const auto plain = OConfig::Create(dir / "plain.txt");
    // Without spaces b is written as "b:", which the reader skips, so an empty value does not
    // survive this form.
    EXPECT_FALSE(plain.Has("b"));
    EXPECT_EQ(plain.GetString("a"), "1");
    // With spaces the row becomes "b : ", and the blank after the colon lets the reader keep b
    // with an empty value.
    config.Save(dir / "spaced.txt", true);
    // clang-format off
    EXPECT_EQ(ReadFile(dir / "spaced.txt"), "\xEF\xBB\xBF" "a : 1\r\nb : ");
    // clang-format on
    const auto spaced = OConfig::Create(dir / "spaced.txt");
    EXPECT_EQ(spaced.GetString("b"), "");
    EXPECT_EQ(spaced.Count(), 2);
}

TEST(OConfig, AKeyHoldingTheSeparatorComesBackCut) {
    OConfig config;
    // Nothing escapes the separator in a key. The text a:b:v is cut at its first colon on reading,
    // so the key comes back as a and the rest moves into the value.
    config.Set("a:b", "v");
    EXPECT_EQ(config.Text(), "a:b:v");
    const auto back = OConfig::CreateByData(config.Text());
    EXPECT_EQ(back.GetString("a"), "b:v");
}

// A value that is present but unreadable gives the zero of its type, not the caller's default: n
// holds 12abc, so GetInt gives 0 although 5 was passed.
TEST(OConfig, ScalarGettersGiveTheDefaultOnlyForAnAbsentKey) {
    // clang-format off
    const auto config = OConfig::CreateByData("n:12abc\r\nm:-42\r\nbig:99999999999\r\nyes:yes\r\nt: TRUE \r\nf:false\r\n"
                                              "x:1.5e3\r\nd:not a date\r\nwhen:03/02/2024 13:05:09");
    // clang-format on
    EXPECT_EQ(config.GetInt("n", 5), 0);
    EXPECT_EQ(config.GetInt("absent", 5), 5);
    EXPECT_EQ(config.GetInt("m"), -42);
    // 99999999999 is above the 32-bit maximum of 2147483647; the result is 0 rather than a clamped
    // number, while GetLong can hold it.
    EXPECT_EQ(config.GetInt("big", 5), 0);
    EXPECT_EQ(config.GetLong("big"), 99999999999);
    // An absent key gives true when no default is passed. A present value counts as true when it
    // spells true in upper or lower case with spaces trimmed, so yes is false.
    EXPECT_TRUE(config.GetBool("absent"));
    EXPECT_FALSE(config.GetBool("yes"));
    EXPECT_TRUE(config.GetBool("t"));
    EXPECT_FALSE(config.GetBool("f", true));
    EXPECT_EQ(config.GetFloat("x"), 1500.0f);
    EXPECT_EQ(config.GetDouble("n", 7), 0.0);
    EXPECT_EQ(config.GetDouble("absent", 7), 7.0);
    // An unreadable date gives a default DateTime, not the date passed in.
    EXPECT_EQ(config.GetDateTime("d", Tarvex::DateTime(2000, 1, 1)), Tarvex::DateTime());
    // The month is written first: 03/02/2024 is the second of March.
    EXPECT_EQ(config.GetDateTime("when"), Tarvex::DateTime(2024, 3, 2, 13, 5, 9));
    EXPECT_EQ(config.GetString("absent", "def"), "def");
}

TEST(OConfig, NumbersAreWrittenInTheGeneralFormat) {
    OConfig config;
    // Floats are cut to seven significant digits, so 123456.789f becomes 123456.8. Values of 1e7
    // and above, or as small as 0.00001, switch to an exponent of at least two digits. The
    // closures write into the one shared store, which works because the keys differ.
    const struct {
        const char* key;
        std::function<void()> set;
        const char* text;
    } cases[] = {
        // clang-format off
        {"f", [&] { config.Set("f", 123456.789f); }, "123456.8"},
        {"d", [&] { config.Set("d", 0.1 + 0.2); }, "0.3"},
        {"small", [&] { config.Set("small", 0.00001f); }, "1E-05"},
        {"large", [&] { config.Set("large", 1e7f); }, "1E+07"},
        {"i", [&] { config.Set("i", std::int32_t{-5}); }, "-5"},
        {"l", [&] { config.Set("l", std::int64_t{1} << 40); }, "1099511627776"},
        {"b", [&] { config.Set("b", true); }, "True"},
        {"date", [&] { config.Set("date", Tarvex::DateTime(2024, 3, 2, 13, 5, 9)); }, "03/02/2024 13:05:09"},
        {"v2", [&] { config.Set("v2", Engine::Vector2(1.5f, -2)); }, "1.5,-2"},
        {"v3i", [&] { config.Set("v3i", Engine::Vector3Int(1, 2, 3)); }, "1,2,3"},
        {"c", [&] { config.Set("c", Engine::Color(1, 0, 0.5f, 1)); }, "1,0,0.5,1"},
        {"c32", [&] { config.Set("c32", Engine::Color32{255, 0, 128, 255}); }, "255,0,128,255"},
        {"list", [&] { config.Set("list", List<float>{0.5f, 2}, ";"); }, "0.5;2"},
        {"empty", [&] { config.Set("empty", List<std::int32_t>{}, ","); }, ""},
        {"side", [&] { config.Set("side", Side::Right); }, "Right"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        c.set();
        EXPECT_EQ(config.GetString(c.key), c.text);
    }
}

TEST(OConfig, AFileWrittenUnderOneCultureReadsBackUnderAnother) {
    TempDir dir;
    {
        // Under this culture a decimal is normally written with a comma, which would clash with
        // the commas between vector components. The guard ends with the block, so the reads below
        // choose their own culture.
        Tarvex::ScopedCulture german(Tarvex::Culture::CommaDecimal());
        OConfig config;
        config.Set("f", 1.25f);
        config.Set("d", -1234.5);
        config.Set("v", Engine::Vector3(0.5f, 1.5f, -2.25f));
        config.Set("when", Tarvex::DateTime(2024, 12, 31, 23, 59, 58));
        config.Save(dir / "c.txt");
    }
    // clang-format off
    EXPECT_EQ(ReadFile(dir / "c.txt"), "\xEF\xBB\xBF" "f:1.25\r\nd:-1234.5\r\nv:0.5,1.5,-2.25\r\nwhen:12/31/2024 23:59:58");
    // clang-format on
    for (const Tarvex::Culture* culture : {&Tarvex::Culture::CommaDecimal(), &Tarvex::Culture::Invariant()}) {
        Tarvex::ScopedCulture scoped(*culture);
        const auto config = OConfig::Create(dir / "c.txt");
        EXPECT_EQ(config.GetFloat("f"), 1.25f);
        EXPECT_EQ(config.GetDouble("d"), -1234.5);
        EXPECT_EQ(config.GetVector3("v", {}), Engine::Vector3(0.5f, 1.5f, -2.25f));
        EXPECT_EQ(config.GetDateTime("when"), Tarvex::DateTime(2024, 12, 31, 23, 59, 58));
        // The stored text itself is free of the culture, not just the number parsed from it.
        EXPECT_EQ(config.GetString("f"), "1.25");
    }
}

TEST(OConfig, VectorsAndColoursReadTheirComponents) {
    // clang-format off
    const auto config = OConfig::CreateByData("a:1, 2\r\nb:1,2,3\r\nc:1\r\nd:1,x\r\nbig:300,0,0,255\r\nneg:-1,20,256,7\r\n"
                                              "ints: 4 ,-5,6");
    // clang-format on
    EXPECT_EQ(config.GetVector2("a", {}), Engine::Vector2(1, 2));
    // Components beyond those needed are ignored: 1,2,3 read as a Vector2 gives 1 and 2.
    EXPECT_EQ(config.GetVector2("b", {}), Engine::Vector2(1, 2));
    EXPECT_EQ(config.GetVector2("absent", {9, 9}), Engine::Vector2(9, 9));
    // Too few components, or one that is not a number, raises an error here, unlike the scalar
    // getters, which fall back to zero.
    EXPECT_THROW(config.GetVector2("c", {}), Tarvex::FormatError);
    EXPECT_THROW(config.GetVector2("d", {}), Tarvex::FormatError);
    EXPECT_THROW(config.GetColor("b", {}), Tarvex::FormatError);
    // Each channel is clamped to 0 to 255 instead of wrapping: 300 becomes 255, and in the next
    // case -1 becomes 0 and 256 becomes 255.
    EXPECT_EQ(config.GetColor32("big", {}), (Engine::Color32{255, 0, 0, 255}));
    EXPECT_EQ(config.GetColor32("neg", {}), (Engine::Color32{0, 20, 255, 7}));
    EXPECT_EQ(config.GetVector3Int("ints", {}), Engine::Vector3Int(4, -5, 6));
    EXPECT_EQ(config.GetVector2Int("ints", {}), Engine::Vector2Int(4, -5));
    // Float colours are not clamped, so the same text keeps its 300.
    EXPECT_EQ(config.GetColor("big", {}), Engine::Color(300, 0, 0, 255));
}

TEST(OConfig, ListsAreCutAtTheirSeparator) {
    const auto config = OConfig::CreateByData("s:a,,b, c\r\nn:1, -2,3\r\nbad:1,x");
    // Empty items are dropped but spaces stay in string items, so "a,,b, c" gives three items and
    // the last keeps its blank. The number lists below accept the blank before -2.
    EXPECT_EQ(config.GetListString("s", ","), (List<std::string>{"a", "b", " c"}));
    EXPECT_EQ(config.GetListString("absent", ","), List<std::string>{});
    EXPECT_EQ(config.GetListInt("n", ","), (List<std::int32_t>{1, -2, 3}));
    EXPECT_EQ(config.GetListLong("n", ","), (List<std::int64_t>{1, -2, 3}));
    EXPECT_THROW(config.GetListInt("bad", ","), Tarvex::FormatError);
}

TEST(OConfig, EnumerationsByNameNumberOrCombinedNames) {
    // Names match by exact case, so left fails. A number is taken as it is, even 9, which no
    // member or combination of members has.
    auto config = OConfig::CreateByData("a: Top \r\nn:2\r\nboth:Left, Top\r\nbad:left\r\nnine:9");
    EXPECT_EQ(config.GetEnum("a", Side::Left), Side::Top);
    EXPECT_EQ(config.GetEnum("n", Side::Left), Side::Right);
    EXPECT_EQ(config.GetEnum("both", Side::Left), static_cast<Side>(5));
    EXPECT_EQ(config.GetEnum("nine", Side::Left), static_cast<Side>(9));
    EXPECT_EQ(config.GetEnum("absent", Side::Right), Side::Right);
    EXPECT_THROW(config.GetEnum("bad", Side::Left), Tarvex::FormatError);

    config.Set("none", static_cast<Side>(3));  // names no member: kept with a null value
    EXPECT_TRUE(config.Has("none"));
    // The key is present with a null value, so the result is nullopt and the default is not used.
    // Text writes such an entry like an empty one.
    EXPECT_EQ(config.GetString("none", "def"), std::nullopt);
    EXPECT_EQ(config.Text().substr(config.Text().size() - 5), "none:");
}

TEST(OConfig, RemovalsAndReplacementsKeepTheOrderOfTheRest) {
    auto config = OConfig::CreateByData("a:1\r\nb:2\r\nc:3\r\nd:4");
    // Replacing a value keeps the key in its place, second of four, instead of moving it to the
    // end.
    config.Set("b", "20");
    config.Remove("");
    config.Remove("absent");
    EXPECT_EQ(config.Text(), "a:1\r\nb:20\r\nc:3\r\nd:4");
    std::vector<std::string> asked;
    // The predicate is asked about each key once, in store order, and removing a must not make it
    // miss b.
    config.Remove([&](const std::string& key) {
        asked.push_back(key);
        return key == "a" || key == "c";
    });
    EXPECT_EQ(asked, (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(config.Text(), "b:20\r\nd:4");
    // The predicate accepts b and then throws on d. Both entries remain, so removals have to wait
    // until every key has been asked about.
    EXPECT_THROW(config.Remove([](const std::string& key) -> bool {
        if (key == "d") throw Tarvex::InvalidOperationError("no");
        return true;
    }),
                 Tarvex::InvalidOperationError);
    EXPECT_EQ(config.Count(), 2);
    config.Remove(List<std::string>{"b", "zz"});
    EXPECT_EQ(config.Text(), "d:4");
    config.Clear();
    EXPECT_EQ(config.Text(), "");
}

TEST(OConfig, AMissingFileKeepsTheEntriesAndBindsThePath) {
    TempDir dir;
    auto config = OConfig::CreateByData("a:1");
    config.Load("");  // no path: nothing to read, quietly
    EXPECT_EQ(config.GetString("a"), "1");
    // A file that is not there is no error: the entries stay and the path is bound all the same,
    // so the Save below, called without a path, creates that file.
    config.Load(dir / "missing.txt");
    EXPECT_EQ(config.GetString("a"), "1");
    EXPECT_EQ(config.Path, dir / "missing.txt");
    config.Save();
    // clang-format off
    EXPECT_EQ(ReadFile(dir / "missing.txt"), "\xEF\xBB\xBF" "a:1");
    // clang-format on
    WriteFile(dir / "missing.txt", "b:2");
    // ReLoad reads the bound path again and replaces the entries: a is gone and just b is left.
    EXPECT_EQ(config.ReLoad().Text(), "b:2");
}

TEST(OConfig, SaveReplacesTheFileWholeAndLeavesNoTemporaryFile) {
    TempDir dir;
    OConfig empty;
    // Missing parent folders are created, and a store without entries still writes the byte order
    // mark.
    empty.Save(dir / "deep/er/empty.txt");
    EXPECT_EQ(ReadFile(dir / "deep/er/empty.txt"), "\xEF\xBB\xBF");
    // The old content is far longer than the new, so writing over its start without cutting the
    // rest would leave a tail of x characters.
    WriteFile(dir / "c.txt", std::string(5000, 'x'));
    auto config = OConfig::CreateByData("k:v");
    config.Save(dir / "c.txt");
    // clang-format off
    EXPECT_EQ(ReadFile(dir / "c.txt"), "\xEF\xBB\xBF" "k:v");
    // clang-format on
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 2u);  // c.txt and the folder deep
    OConfig unbound;
    // No path was given and none is bound, so there is nowhere to write.
    EXPECT_THROW(unbound.Save(), Tarvex::ArgumentError);
}

TEST(OConfig, FilesInAnyDetectedEncodingLoad) {
    TempDir dir;
    // A key and value outside ASCII show that the encoding is recognised on loading, since Create
    // is not told which one was used.
    Tarvex::IO::OTextFile::Write(dir / "le.txt", "A:1\r\n名字:弓箭手", Tarvex::IO::TextEncoding::UTF16LE());
    const auto config = OConfig::Create(dir / "le.txt");
    EXPECT_EQ(config.GetString("名字"), "弓箭手");
    WriteFile(dir / "cut.txt", "a:\xE6\xB1");  // ends inside a character: not UTF-8, read as the default
    EXPECT_EQ(OConfig::Create(dir / "cut.txt").Count(), 1);
}

// In C++ a character pointer converts to bool in preference to a class type such as std::string,
// so a bool parameter could quietly take a path given as a literal. The cases check that each
// string type arrives as the path.
TEST(OConfig, SavingToATextPathWritesAndBindsThatPathWhateverStringTypeCarriesIt) {
    TempDir dir;
    const fs::path before = fs::current_path();
    // Puts the working directory back even when the test leaves early. It is declared after dir
    // and therefore destroyed before it, so the process has left the temporary folder when dir
    // goes.
    struct Restore {
        fs::path path;
        ~Restore() { fs::current_path(path); }
    } restore{before};
    fs::current_path(dir.path());
    const std::string owned = "c_str.cfg";
    const struct {
        const char* name;
        std::function<void(OConfig&)> save;
    } cases[] = {
        {"literal.cfg", [](OConfig& c) { c.Save("literal.cfg"); }},
        {"literal-spaced.cfg", [](OConfig& c) { c.Save("literal-spaced.cfg", true); }},
        {"c_str.cfg", [&](OConfig& c) { c.Save(owned.c_str()); }},
        {"view.cfg", [](OConfig& c) { c.Save(std::string_view("view.cfg")); }},
        {"string.cfg", [](OConfig& c) { c.Save(std::string("string.cfg")); }},
        {"path.cfg", [](OConfig& c) { c.Save(fs::path("path.cfg")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The store is bound to another file first. A call that lost its path argument would write
        // there, which the last check in the loop would show.
        WriteFile("bound.cfg", "old:1");
        auto config = OConfig::CreateByData("k:v");
        config.Path = "bound.cfg";
        c.save(config);
        EXPECT_EQ(config.Path, c.name);
        // The name also tells which spacing to expect, so it must hold the word spaced exactly
        // when the case passes true.
        const bool spaced = std::string_view(c.name).find("spaced") != std::string_view::npos;
        EXPECT_EQ(ReadFile(c.name), std::string("\xEF\xBB\xBF") + (spaced ? "k : v" : "k:v"));
        EXPECT_EQ(ReadFile("bound.cfg"), "old:1");
    }
    OConfig config;
    // A null pointer must be caught before a string is built from it, as that would be undefined
    // behaviour.
    EXPECT_THROW(config.Save(static_cast<const char*>(nullptr)), Tarvex::ArgumentError);
}

TEST(OConfig, ACopyIsASeparateStoreWithItsOwnEntriesPathAndSeparators) {
    auto config = OConfig::Get("\n", "=");
    config.LoadByData("a=1\nb=2");
    config.Path = "settings.cfg";
    OConfig backup = config;
    config.Clear();
    config.Set("c", "3");
    EXPECT_EQ(backup.Text(), "a=1\nb=2");
    EXPECT_EQ(backup.Path, "settings.cfg");
    OConfig assigned;
    // Assignment carries the separators along with the entries: assigned started with the default
    // pair, yet its text is joined with a line feed and an equals sign.
    assigned = backup;
    backup.Set("a", "9");
    EXPECT_EQ(assigned.Text(), "a=1\nb=2");
    OConfig moved = std::move(assigned);
    EXPECT_EQ(moved.Text(), "a=1\nb=2");
    EXPECT_EQ(config.Text(), "c=3");
}

namespace {

// Kept as a separate string so that text appended to it cannot run into the last hex escape.
const std::string kBom = "\xEF\xBB\xBF";

fs::perms PermissionsOf(const fs::path& path) { return fs::status(path).permissions(); }

// Directory iteration has no defined order, so the names are sorted to make them comparable with a
// fixed list.
std::vector<std::string> NamesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Runs `body` in a child process and gives its wait status.
int InChild(const std::function<int()>& body) {
    const pid_t child = ::fork();
    // _exit skips exit handlers and the flushing of buffers copied from the parent, which could
    // otherwise print test output twice. Test failures recorded in the child are lost to the
    // parent, so the body has to report through its return value.
    if (child == 0) ::_exit(body());
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

// Lets the child write no file past `bytes`; a larger write ends it with SIGXFSZ unless the
// signal is ignored, when the write fails instead.
void LimitFileSize(rlim_t bytes, bool ignoreSignal) {
    // With a core size of 0, the fatal signal leaves no core dump behind.
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
    // Lowering the hard limit cannot be undone by an ordinary process, so this must run in a child
    // and not in the test process itself.
    const rlimit limit{bytes, bytes};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::signal(SIGXFSZ, ignoreSignal ? SIG_IGN : SIG_DFL);
}

// Saves a store far larger than a child may write over file, in a child that the file-size
// limit kills half way through the write; the child's wait status.
int KilledSave(const fs::path& file) {
    return InChild([&] {
        LimitFileSize(1000, false);
        // The text is over 10000 bytes against a limit of 1000. The return below is reached just
        // when the signal did not come, and callers detect that with WIFSIGNALED.
        OConfig::CreateByData("k:" + std::string(10000, 'v')).Save(file.string());
        return 0;
    });
}

}  // namespace

TEST(OConfig, SaveRefusesAReadOnlyFileAndLeavesItAsItWas) {
    TempDir dir;
    const fs::path file = dir / "locked.cfg";
    WriteFile(file, "old:1");
    // On POSIX, renaming a new file over an old one needs write access to the folder, not to the
    // file. The refusal therefore has to come from looking at the file itself.
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    auto config = OConfig::CreateByData("new:2");
    EXPECT_THROW(config.Save(file.string()), Tarvex::IOError);
    EXPECT_EQ(ReadFile(file), "old:1");
    EXPECT_EQ(PermissionsOf(file), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"locked.cfg"});
}

TEST(OConfig, SaveReplacesTheFileKeepingItsModeAndWritesThroughLinks) {
    TempDir dir;
    fs::create_directories(dir / "real");
    // The modes run from 0600 to 0777, so a replacement created with one fixed mode could not pass
    // all three cases.
    const struct {
        const char* name;
        fs::perms mode;
    } modes[] = {
        {"private.cfg", fs::perms::owner_read | fs::perms::owner_write},
        {"group.cfg", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read},
        {"open.cfg", fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all},
    };
    for (const auto& m : modes) {
        SCOPED_TRACE(m.name);
        WriteFile(dir / m.name, "old:1");
        fs::permissions(dir / m.name, m.mode);
        OConfig::CreateByData("new:2").Save(dir / m.name);
        EXPECT_EQ(ReadFile(dir / m.name), kBom + "new:2");
        EXPECT_EQ(PermissionsOf(dir / m.name), m.mode);
    }

    // A relative link, a chain of two links, and a link whose file is not there yet.
    WriteFile(dir / "real/target.cfg", "old:1");
    fs::permissions(dir / "real/target.cfg", fs::perms::owner_read | fs::perms::owner_write);
    // A relative target is resolved from the folder of the link, not from the working directory,
    // so this names the file in real next to the link.
    fs::create_symlink("real/target.cfg", dir / "link.cfg");
    fs::create_symlink(dir / "link.cfg", dir / "chain.cfg");
    fs::create_symlink("real/later.cfg", dir / "dangling.cfg");
    const struct {
        const char* link;
        const char* file;
    } links[] = {{"link.cfg", "real/target.cfg"}, {"chain.cfg", "real/target.cfg"}, {"dangling.cfg", "real/later.cfg"}};
    for (const auto& l : links) {
        SCOPED_TRACE(l.link);
        auto config = OConfig::CreateByData(std::string("via:") + l.link);
        config.Save(dir / l.link);
        // Had the save replaced the link itself, an ordinary file would stand here and the target
        // would keep its old text.
        EXPECT_TRUE(fs::is_symlink(dir / l.link));
        EXPECT_EQ(ReadFile(dir / l.file), kBom + "via:" + l.link);
        // The store stays bound to the link as it was given, not to the file it resolves to.
        EXPECT_EQ(config.Path, dir / l.link);
    }
    EXPECT_EQ(PermissionsOf(dir / "real/target.cfg"), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(NamesIn(dir / "real"), (std::vector<std::string>{"later.cfg", "target.cfg"}));
}

TEST(OConfig, SaveTakesTheLongestFileNameTheSystemAllows) {
    TempDir dir;
    // 255 bytes is the usual limit for a file name on Linux. At 245 and 250 a temporary name made
    // by adding a longer suffix to the full name would no longer fit.
    for (const std::size_t length : {200u, 245u, 250u, 255u}) {
        SCOPED_TRACE(length);
        const std::string name = std::string(length - 4, 'n') + ".cfg";
        OConfig::CreateByData("k:v").Save(dir / name);
        EXPECT_EQ(ReadFile(dir / name), kBom + "k:v");
        // Each file is removed after its check, so anything still in the folder at the end is a
        // leftover of saving.
        fs::remove(dir / name);
    }
    EXPECT_TRUE(NamesIn(dir.path()).empty());
}

TEST(OConfig, AFailedSaveRemovesItsTemporaryFileAndKeepsTheOldOne) {
    TempDir dir;
    const fs::path file = dir / "big.cfg";
    WriteFile(file, "old:1");
    const int status = InChild([&] {
        // With the signal ignored, the oversized write returns an error and Save gets the chance
        // to clean up, unlike in KilledSave.
        LimitFileSize(1000, true);
        auto config = OConfig::CreateByData("k:" + std::string(10000, 'v'));
        try {
            config.Save(file.string());
        } catch (const Tarvex::IOError&) {
            return 0;
        }
        return 1;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadFile(file), "old:1");
    EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"big.cfg"});
}

TEST(OConfig, ALaterSaveRemovesWhatASaveKilledHalfWayLeftBehind) {
    TempDir dir;
    const fs::path file = dir / "big.cfg";
    WriteFile(file, "old:1");
    const int status = KilledSave(file);
    // The checks below mean something just when the child really died in the write, so the test
    // stops here otherwise.
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(WTERMSIG(status), SIGXFSZ);
    EXPECT_EQ(ReadFile(file), "old:1");
    EXPECT_EQ(NamesIn(dir.path()).size(), 2u);  // the file and the killed save's temporary file

    // The leftover is cleared by the next save of the same file; any lock the child held ended
    // with it.
    OConfig::CreateByData("k:v").Save(file.string());
    EXPECT_EQ(ReadFile(file), kBom + "k:v");
    EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"big.cfg"});
}

TEST(OConfig, SavesOfTwoFilesInOneFolderLeaveJustTheTwoFiles) {
    TempDir dir;
    // Two stores saved in turn into one folder never disturb each other's files.
    auto a = OConfig::CreateByData("a:1");
    auto b = OConfig::CreateByData("b:2");
    // From the second round on, both files already exist and each save runs with the other store's
    // file beside its own.
    for (int round = 0; round < 3; ++round) {
        a.Save(dir / "a.cfg");
        b.Save(dir / "b.cfg");
    }
    EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{"a.cfg", "b.cfg"}));
    EXPECT_EQ(ReadFile(dir / "a.cfg"), kBom + "a:1");
}

TEST(OConfig, CleaningUpLeavesALockedTemporaryFileAndALinkPlantedUnderSuchANameAlone) {
    TempDir dir;
    const fs::path file = dir / "big.cfg";
    WriteFile(file, "old:1");
    const int status = KilledSave(file);
    ASSERT_TRUE(WIFSIGNALED(status));
    std::string leftover;
    for (const std::string& name : NamesIn(dir.path()))
        if (name != "big.cfg") leftover = name;
    ASSERT_FALSE(leftover.empty());

    // A live save holds its temporary file locked: a save meanwhile must not take it away.
    const int held = ::open((dir.path() / leftover).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    // flock ties a lock to the open file description, so this one conflicts with a second open of
    // the file even within the same process.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    // A link under a name of the same form must not lead the clean-up to the file it names.
    WriteFile(dir / "victim.txt", "keep me");
    // The last 16 characters are swapped for another 16, so the planted name keeps the beginning,
    // the length and the ending of a real temporary name.
    const std::string planted = leftover.substr(0, leftover.size() - 16) + "plantedlink0.tmp";
    ASSERT_NE(planted, leftover);
    fs::create_symlink(dir / "victim.txt", dir.path() / planted);

    OConfig::CreateByData("k:v").Save(file.string());
    // The save itself must succeed although it can remove neither of the two entries.
    EXPECT_EQ(ReadFile(file), kBom + "k:v");
    EXPECT_TRUE(fs::exists(dir.path() / leftover));
    EXPECT_TRUE(fs::is_symlink(dir.path() / planted));
    EXPECT_EQ(ReadFile(dir / "victim.txt"), "keep me");

    ::close(held);  // the save it stood for is over: the next save cleans it up
    OConfig::CreateByData("k:w").Save(file.string());
    EXPECT_FALSE(fs::exists(dir.path() / leftover));
    EXPECT_EQ(ReadFile(file), kBom + "k:w");
}
