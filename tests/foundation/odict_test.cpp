/*
 * Checks building dictionaries from text, lists and selector functions, and turning them back into
 * text, lists or other dictionaries. Parsing first cuts the text into rows, then each row into a
 * key and a value, and converts both to the requested types. Conversions and filters walk a source
 * dictionary in order. Bad text, repeated keys and changes made during the walk are expected to
 * surface as distinct error types.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/ODict.h"

using namespace Tarvex;
using namespace Tarvex::Collections;

namespace {

using Map = Dictionary<std::string, std::string>;
using Entries = std::vector<std::pair<std::string, std::string>>;

// Keeps the iteration order, so comparing the result checks the order of the entries as well as
// their content.
Entries EntriesOf(const Map& m) {
    Entries e;
    for (const auto& [k, v] : m) e.emplace_back(k, v);
    return e;
}

TEST(ODict, ParsesRowsOfKeyAndValue) {
    const auto D = SplitOption::DropEmpty, K = SplitOption::KeepEmpty;
    // With empties dropped, "key:" and ":value" are each left with one piece and make no entry.
    // "key2: " keeps its entry because the blank piece is dropped only if empty before trimming,
    // and it becomes empty afterwards. In "::a::b:c" the key is a, one separator is consumed, and
    // the rest stays whole as ":b:c".
    struct {
        std::string data;
        bool trim;
        SplitOption option;
        Entries want;
    } cases[] = {
        {" name : Bob ", true, D, {{"name", "Bob"}}},
        {"time:12:30", true, D, {{"time", "12:30"}}},
        {"key:\r\n:value\r\nnovalue\r\nkey2: ", true, D, {{"key2", ""}}},
        {"key:\r\n:value", true, K, {{"key", ""}, {"", "value"}}},
        {" a : b ", false, D, {{" a ", " b "}}},
        {"a:1\nb:2", true, D, {{"a", "1\nb:2"}}},  // lines ended by LF alone are one row
        {"", true, D, {}},
        {"\r\n\r\nx:y\r\n", true, D, {{"x", "y"}}},
        {":a:b", true, D, {{"a", "b"}}},  // the key is the first non-empty piece, the value after it
        {"::a::b:c", true, D, {{"a", ":b:c"}}},
        {":::", true, D, {}},
        {"a::", true, D, {}},
        {"中文:值", true, D, {{"中文", "值"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EntriesOf(ODict::CreateDict<std::string, std::string>(c.data, "\r\n", ":", c.trim, c.option)), c.want)
            << '"' << c.data << '"';
    }
    EXPECT_THROW((ODict::CreateDict<std::string, std::string>("a:1\r\na:2", "\r\n", ":")), DuplicateKeyError);
    EXPECT_THROW((ODict::CreateDict<std::string, int>("a:x", "\r\n", ":")), FormatError);
    EXPECT_EQ((ODict::CreateDict<std::string, int>("a: 5", "\r\n", ":"))["a"], 5);
    // An empty key separator cannot divide a row, so no row has a value. An empty row separator,
    // as below, makes the whole text a single row.
    EXPECT_TRUE((ODict::CreateDict<std::string, std::string>("a:b", "\r\n", "")).empty());
    EXPECT_EQ(EntriesOf(ODict::CreateDict<std::string, std::string>("a:b\r\nc:d", "", ":")),
              (Entries{{"a", "b\r\nc:d"}}));
}

TEST(ODict, PrintsAndParsesBack) {
    Dictionary<std::string, int> d;
    EXPECT_EQ(ODict::DictToString(d, ":", ";"), "");
    d.Add("a", 1);
    d.Add("b", 2);
    EXPECT_EQ(ODict::DictToString(d, ":", ";"), "a:1;b:2");
    // The format is applied to the key and the value separately, not to the pair.
    EXPECT_EQ(ODict::DictToString(d, ":", ";", "[{0}]"), "[a]:[1];[b]:[2]");
    // Parsing back works because neither separator occurs inside a key or a value.
    const auto back = ODict::CreateDict<std::string, int>(ODict::DictToString(d, ":", ";"), ";", ":");
    EXPECT_TRUE(back == d);
    Dictionary<std::string, std::shared_ptr<int>> withNull{{"x", nullptr}};
    EXPECT_EQ(ODict::DictToString(withNull, "=", ","), "x=");
}

TEST(ODict, PairsListsAndSelectors) {
    using Ints = List<int>;
    using Strings = List<std::string>;
    // A key without a value is an error, while surplus values, as in the next call, are ignored.
    EXPECT_THROW((ODict::CreateDict(Strings{"a", "b", "c"}, Ints{1, 2})), ArgumentOutOfRangeError);
    auto one = ODict::CreateDict(Strings{"a"}, Ints{1, 2});
    EXPECT_EQ(one.Count(), 1);
    EXPECT_EQ(one["a"], 1);
    // With only a key selector, the item itself becomes the value.
    auto byLength =
        ODict::CreateDict<std::size_t, std::string>(Strings{"a", "bb"}, [](const std::string& s) { return s.size(); });
    EXPECT_EQ(byLength[2], "bb");
    // This form names the item type first, then key and value, whereas the one above names the key
    // first and then the item.
    auto three = ODict::CreateDict<std::string, char, std::size_t>(
        Strings{"xy"}, [](const std::string& s) { return s[0]; }, [](const std::string& s) { return s.size(); });
    EXPECT_EQ(three['x'], 2u);
    EXPECT_EQ(ODict::KeyToList(one), (Strings{"a"}));
    EXPECT_EQ(ODict::ValueToList(one), (Ints{1}));
}

TEST(ODict, ConvertsAndFilters) {
    Dictionary<std::string, std::string> texts{{"1", "10"}, {"2", "20"}};
    Dictionary<int, int> ints;
    ODict::DictToType(texts, ints);
    EXPECT_EQ(ints[2], 20);
    auto before = ints;
    EXPECT_THROW(ODict::DictToType(Dictionary<std::string, std::string>{{"1", "x"}}, ints), FormatError);
    // A failed conversion must leave ints on the very dictionary it had, not merely on an equal
    // one.
    EXPECT_TRUE(ints.SameAs(before));
    // The texts "1" and "01" are different keys in the source but both convert to 1.
    EXPECT_THROW(ODict::DictToType(Dictionary<std::string, std::string>{{"1", "1"}, {"01", "2"}}, ints),
                 DuplicateKeyError);

    auto doubled = ODict::DictToType<std::string, std::string, int>(
        texts, [](const std::string&, const std::string& v) { return std::stoi(v) * 2; });
    EXPECT_EQ(doubled["2"], 40);
    std::vector<std::string> order;
    auto swapped = ODict::DictToType<std::string, std::string, std::string, std::string>(
        texts,
        [&](const std::string& k, const std::string&) {
            order.push_back("k" + k);
            return k;
        },
        [&](const std::string& k, const std::string& v) {
            order.push_back("v" + k);
            return v;
        });
    // Both functions run for one entry before the next entry is touched.
    EXPECT_EQ(order, (std::vector<std::string>{"k1", "v1", "k2", "v2"}));
    EXPECT_THROW((ODict::DictToType<std::string, std::string, std::string, std::string>(
                     texts, [](const std::string&, const std::string&) { return std::string("same"); },
                     [](const std::string&, const std::string& v) { return v; })),
                 DuplicateKeyError);

    auto big = ODict::SubDictByFun(texts, [](const std::string& k, const std::string&) { return k == "2"; });
    EXPECT_EQ(big.Count(), 1);
    EXPECT_THROW(ODict::SubDictByFun(texts,
                                     [&](const std::string&, const std::string&) {
                                         // Adds a key to the dictionary the filter is still
                                         // walking, which must be refused, not silently skipped or
                                         // included.
                                         texts.Set("3", "30");
                                         return true;
                                     }),
                 InvalidOperationError);
}

}  // namespace
