#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "foundation/Errors.h"
#include "foundation/OConfig.h"
#include "foundation/OFile.h"
#include "foundation/OTextFile.h"
#include "foundation/TextEncoding.h"

using namespace Tarvex::IO;
using TestSupport::ReadFile;
using TestSupport::TempDir;
using TestSupport::WriteFile;
namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

namespace {

const TextEncoding kUtf8 = TextEncoding::UTF8();
const TextEncoding kLe = TextEncoding::UTF16LE();
const TextEncoding kBe = TextEncoding::UTF16BE();
const TextEncoding kDefault = TextEncoding::SystemDefault();

const struct DetectionCase {
    std::string bytes;
    TextEncoding expected;
    const char* why;
} kDetection[] = {
    // clang-format off
    {"", kUtf8, "empty"},
    {"plain ascii\r\n", kUtf8, "ascii"},
    {"\xEF\xBB\xBF" "caf\xC3\xA9", kUtf8, "mark and valid UTF-8"},
    {"\xEF\xBB\xBF" "\xFF", kUtf8, "mark, then bytes the test rejects"},
    {std::string("\xFF\xFE" "A\0B\0", 6), kLe, "UTF-16 LE starting with A"},
    {std::string("\xFF\xFE" "B\0", 4), kDefault, "UTF-16 LE not starting with A"},
    {std::string("\xFE\xFF\0A", 4), kBe, "UTF-16 BE with a high byte 00"},
    {"\xFE\xFF\x4E\x2D", kDefault, "UTF-16 BE with another high byte"},
    {"\xC3", kDefault, "cut off after a lead byte"},
    {"abc\xE9", kDefault, "ends inside a character"},
    {"\xE9 ", kDefault, "missing continuation"},
    {"\xC0\x80", kUtf8, "overlong forms pass"},
    {"\xED\xA0\x80", kUtf8, "surrogates pass"},
    {"\xF8\x88\x80\x80\x80", kUtf8, "five-byte sequences pass"},
    {"a\xFE", kDefault, "FE where a character starts"},
    {"\xFF", kDefault, "FF"},
    {"\xFE", kDefault, "one byte"},
    {"\xFF\xFE", kDefault, "two bytes"},
    {"\x80" "abc", kDefault, "a continuation byte first"},
};
// clang-format on

}  // namespace

TEST(OTextFile, DetectionOfByteStrings) {
    for (const auto& c : kDetection) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(detail::EncodingOfBytes(c.bytes), c.expected);
    }
}

TEST(OTextFile, DetectionOfFilesOpensThemReadOnly) {
    TempDir dir;
    for (const auto& c : kDetection) {
        SCOPED_TRACE(c.why);
        const std::string path = dir / "f.txt";
        fs::remove(path);
        WriteFile(path, c.bytes);
        fs::permissions(path, fs::perms::owner_read);
        EXPECT_EQ(OTextFile::GetEncodingType(path), c.expected);
    }
}

TEST(OTextFile, DetectionOnAStreamStartsAtItsPositionAndClosesIt) {
    TempDir dir;
    WriteFile(dir / "f", "\xC3\xA9\xFF");
    std::ifstream whole(dir / "f", std::ios::binary);
    EXPECT_EQ(OTextFile::GetEncodingType(whole), kDefault);
    EXPECT_FALSE(whole.is_open());
    // clang-format off
    WriteFile(dir / "g", "\xFF" "abc");
    // clang-format on
    std::ifstream tail(dir / "g", std::ios::binary);
    tail.seekg(1);
    EXPECT_EQ(OTextFile::GetEncodingType(tail), kUtf8);
}

TEST(OTextFile, DetectionOfALongUtf8FileLooksAtEveryByte) {
    TempDir dir;
    std::string text(300000, 'a');
    text += "\xFF";
    WriteFile(dir / "f", text);
    EXPECT_EQ(OTextFile::GetEncodingType(dir / "f"), kDefault);
    std::string split(65535, 'a');
    split += "\xE6\xB1\x89";  // a character across the reader's pieces
    WriteFile(dir / "g", split);
    EXPECT_EQ(OTextFile::GetEncodingType(dir / "g"), kUtf8);
}

TEST(OTextFile, AMissingFileReadsEmptyAndIsWrittenAsUtf8) {
    TempDir dir;
    const std::string path = dir / "sub/missing.txt";
    EXPECT_EQ(OTextFile::Read(path), Lines{});
    EXPECT_EQ(OTextFile::ReadToEnd(path), "");
    EXPECT_EQ(OTextFile::GetEncodingType(path), kUtf8);
    EXPECT_EQ(OTextFile::ReadToEnd(dir.str(), kUtf8), "");  // a folder is no file
    EXPECT_EQ(OTextFile::ReadToEnd("", kUtf8), "");
    EXPECT_THROW(OTextFile::ReadToEnd(""), Tarvex::ArgumentError);
    OTextFile::WriteAutoEncoding(path, "hi");
    EXPECT_EQ(ReadFile(path), "\xEF\xBB\xBFhi");
}

TEST(OTextFile, LinesEndAtLfCrOrCrLf) {
    TempDir dir;
    const struct {
        std::string text;
        Lines lines;
    } cases[] = {
        // clang-format off
        {"a\r\nb\rc\n", {"a", "b", "c"}},
        {"a\n\n", {"a", ""}},
        {"a", {"a"}},
        {"\n", {""}},
        {"", {}},
        {"\xEF\xBB\xBF" "x\r\n\r\ny", {"x", "", "y"}},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        WriteFile(dir / "f", c.text);
        EXPECT_EQ(OTextFile::Read(dir / "f"), c.lines);
    }
}

TEST(OTextFile, WriteLeavesTheMarkEvenForEmptyTextAndMakesTheFolder) {
    TempDir dir;
    OTextFile::Write(dir / "new/deep/f.txt", "");
    EXPECT_EQ(ReadFile(dir / "new/deep/f.txt"), "\xEF\xBB\xBF");
    OTextFile::Write(dir / "new/deep/f.txt", "é");
    EXPECT_EQ(ReadFile(dir / "new/deep/f.txt"), "\xEF\xBB\xBF\xC3\xA9");
}

TEST(OTextFile, EveryEncodingRoundTripsThroughAFile) {
    TempDir dir;
    const std::string text = "Aé汉😀\r\nline";
    for (const TextEncoding e : {kUtf8, kLe, kBe, TextEncoding::UTF32LE(), TextEncoding::UTF32BE(), kDefault}) {
        SCOPED_TRACE(std::string(e.Name()));
        OTextFile::Write(dir / "f", text, e);
        const std::string bytes = ReadFile(dir / "f");
        EXPECT_EQ(bytes.substr(0, e.Preamble().size()), e.Preamble());
        // The mark picks the decoding whatever encoding is asked for; without one, the asked
        // encoding decodes.
        EXPECT_EQ(OTextFile::ReadToEnd(dir / "f", e), text);
        if (!e.Preamble().empty()) {
            EXPECT_EQ(OTextFile::ReadToEnd(dir / "f", kDefault), text);
        }
        EXPECT_EQ(OTextFile::Read(dir / "f", e), (Lines{"Aé汉😀", "line"}));
    }
    EXPECT_EQ(kDefault.Encode("汉"), "\xBA\xBA");
    EXPECT_EQ(kLe.Encode("A😀"), std::string("A\0\x3D\xD8\x00\xDE", 6));
}

TEST(OTextFile, WriteAutoEncodingKeepsTheFilesEncoding) {
    TempDir dir;
    OTextFile::Write(dir / "f", "A1", kLe);
    OTextFile::WriteAutoEncoding(dir / "f", "A2");
    // clang-format off
    EXPECT_EQ(ReadFile(dir / "f"), std::string("\xFF\xFE" "A\0" "2\0", 6));
    // clang-format on
}

TEST(OTextFile, AppendWritesTheMarkOnlyIntoAnEmptyFile) {
    TempDir dir;
    OTextFile::WriteAppend(dir / "f", "a");
    OTextFile::WriteAppend(dir / "f", "b");
    // clang-format off
    EXPECT_EQ(ReadFile(dir / "f"), "\xEF\xBB\xBF" "ab");
    // clang-format on
    WriteFile(dir / "g", "x");
    OTextFile::WriteAppend(dir / "g", "y", kLe);
    EXPECT_EQ(ReadFile(dir / "g"), std::string("xy\0", 3));
    EXPECT_THROW(OTextFile::WriteAppend(dir / "missing/f", "a"), Tarvex::IOError);
}

TEST(TextEncoding, InvalidSequencesDecodeAsReplacementCharacters) {
    const std::string r = "\xEF\xBF\xBD";
    const struct {
        TextEncoding encoding;
        std::string bytes;
        std::string text;
    } cases[] = {
        // clang-format off
        {kUtf8, "a\xFF" "b", "a" + r + "b"},
        {kUtf8, "\xE6\xB1", r + r},              // each byte of a cut-off sequence
        {kUtf8, "\xC0\x80", r + r},              // overlong
        {kUtf8, "\xED\xA0\x80", r + r + r},      // a surrogate
        {kLe, std::string("\x00\xD8" "A\0", 4), r + "A"},  // a lone high surrogate
        {kLe, "A", r},                           // an odd byte
        {kBe, std::string("\xDC\x00", 2), r},   // a lone low surrogate
        {TextEncoding::UTF32LE(), std::string("\x00\x00\x11\x00", 4), r},  // above U+10FFFF
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(c.encoding.Decode(c.bytes), c.text);
    }
}

namespace {

// A named pipe that nobody writes to would hold an open or a read for ever, and a device such
// as /dev/zero never reaches its end: every whole-file read refuses what is no regular file.
TEST(WholeFileReads, WhatIsNoRegularFileEndsWithAnIOErrorInsteadOfBlockingOrReadingForEver) {
    TempDir dir;
    const std::string pipe = dir / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const struct {
        const char* name;
        std::function<void(const std::string&)> read;
    } reads[] = {
        {"GetEncodingType", [](const std::string& p) { OTextFile::GetEncodingType(p); }},
        {"ReadToEnd", [](const std::string& p) { OTextFile::ReadToEnd(p); }},
        {"ReadToEnd in an encoding", [](const std::string& p) { OTextFile::ReadToEnd(p, kUtf8); }},
        {"Read", [](const std::string& p) { OTextFile::Read(p, kUtf8); }},
        {"OConfig::Create", [](const std::string& p) { Tarvex::Collections::OConfig::Create(p); }},
        {"OConfig::Load", [](const std::string& p) { Tarvex::Collections::OConfig().Load(p); }},
        {"GetFileBytes", [](const std::string& p) { OFile(p).GetFileBytes(); }},
        {"MD5Hash", [](const std::string& p) { OFile(p).MD5Hash(); }},
    };
    for (const std::string& path : {pipe, std::string("/dev/zero")}) {
        for (const auto& r : reads) {
            SCOPED_TRACE(std::string(r.name) + " of " + path);
            EXPECT_THROW(r.read(path), Tarvex::IOError);
        }
    }
}

}  // namespace
