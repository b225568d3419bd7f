// The streaming file digest, whole-file reads and the file copy.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "zutil/ZEncrypt.h"
#include "zutil/ZFile.h"
#include "zutil/detail/Replacement.h"

namespace fs = std::filesystem;
using QX::ZEncrypt;
using QX::ZFile;

namespace {

// Bytes that differ from piece to piece, so a piece hashed twice or skipped shows.
std::string Pattern(size_t size) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 2654435761u) >> 13);
    return s;
}

std::vector<std::string> Entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        names.push_back(e.path().lexically_relative(dir).generic_string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(ZEncryptFileTest, SameTextAsTheDigestOfTheBytes) {
    TestSupport::TempDir dir;
    // Empty, shorter than a piece, exactly one, and several pieces with a remainder.
    for (size_t size : {size_t{0}, size_t{3}, size_t{256 * 1024}, size_t{3 * 256 * 1024 + 17}}) {
        const std::string bytes = Pattern(size);
        TestSupport::WriteFile(dir / "f", bytes);
        EXPECT_EQ(ZEncrypt::MD5File(dir / "f"), ZEncrypt::MD5(bytes)) << size;
    }
    EXPECT_EQ(ZEncrypt::MD5File(dir / "missing"), std::nullopt);
    EXPECT_EQ(ZEncrypt::MD5File(dir.str()), std::nullopt) << "a folder";
}

// The digest of an open file, for callers that open it themselves: from where the descriptor
// stands to the end of the file.
TEST(ZEncryptFileTest, DigestOfAnOpenFileCoversItsBytesFromTheOffsetOn) {
    TestSupport::TempDir dir;
    const std::string bytes = Pattern(3 * 256 * 1024 + 17);
    TestSupport::WriteFile(dir / "f", bytes);
    for (size_t offset : {size_t{0}, size_t{5}, bytes.size()}) {
        const int fd = ::open((dir / "f").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::lseek(fd, static_cast<off_t>(offset), SEEK_SET), static_cast<off_t>(offset));
        EXPECT_EQ(ZEncrypt::MD5Of(fd), ZEncrypt::MD5(bytes.substr(offset))) << offset;
        ::close(fd);
    }
    errno = 0;
    EXPECT_EQ(ZEncrypt::MD5Of(-1), std::nullopt);
    EXPECT_EQ(errno, EBADF) << "errno says why";
}

// A named pipe without a writer would hold a blocking open for ever, and a device such as
// /dev/zero has no end: the whole-file reads give nothing for what is no regular file.
TEST(ZFileReadTest, WhatIsNoRegularFileGivesNothingWithoutBlocking) {
    TestSupport::TempDir dir;
    const std::string pipe = dir / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    for (const std::string& path : {pipe, std::string("/dev/zero"), dir.str()}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(ZEncrypt::MD5File(path), std::nullopt);
        EXPECT_EQ(ZFile::GetFileBytes(path), std::nullopt);
    }
}

// Whole files of sizes around the buffer that large reads go through (a mebibyte and its
// multiples): every byte once, in order.
TEST(ZFileReadTest, GetFileBytesGivesEveryByteOfFilesAroundTheReadBufferSize) {
    TestSupport::TempDir dir;
    constexpr size_t kMiB = size_t{1} << 20;
    const size_t sizes[] = {1, 4096 - 16, kMiB - 1, kMiB, kMiB + 1, 3 * kMiB + 4095, 5 * kMiB + 17};
    for (size_t size : sizes) {
        const std::string bytes = Pattern(size);
        TestSupport::WriteFile(dir / "f", bytes);
        const auto read = ZFile::GetFileBytes(dir / "f");
        ASSERT_TRUE(read) << size;
        EXPECT_EQ(read->size(), size);
        EXPECT_TRUE(std::string(read->begin(), read->end()) == bytes) << size;
        EXPECT_EQ(ZEncrypt::MD5File(dir / "f"), ZEncrypt::MD5(bytes)) << size;
    }
}

TEST(ZFileCopyTest, CopiesReplacesAndMakesTheFolder) {
    TestSupport::TempDir dir;
    const std::string bytes = Pattern(1 << 20);
    TestSupport::WriteFile(dir / "src.bin", bytes);
    ZFile::CopyFile(dir / "src.bin", dir / "deep/er/dst.bin");
    EXPECT_EQ(TestSupport::ReadFile(dir / "deep/er/dst.bin"), bytes);
    TestSupport::WriteFile(dir / "small", "abc");
    ZFile::CopyFile(dir / "small", dir / "deep/er/dst.bin");
    EXPECT_EQ(TestSupport::ReadFile(dir / "deep/er/dst.bin"), "abc") << "replaced, not overwritten in place";
    TestSupport::WriteFile(dir / "empty", "");
    ZFile::CopyFile(dir / "empty", dir / "e2");
    EXPECT_EQ(TestSupport::ReadFile(dir / "e2"), "");
    EXPECT_EQ(Entries(dir.path()),
              (std::vector<std::string>{"deep", "deep/er", "deep/er/dst.bin", "e2", "empty", "small", "src.bin"}))
        << "no temporary file is left";
}

TEST(ZFileCopyTest, FailuresThrowAndLeaveTheTargetAlone) {
    TestSupport::TempDir dir;
    TestSupport::WriteFile(dir / "dst", "old");
    EXPECT_THROW(ZFile::CopyFile(dir / "missing", dir / "dst"), QX::IOError);
    EXPECT_THROW(ZFile::CopyFile(dir.str(), dir / "dst"), QX::IOError) << "a folder is not copied";
    TestSupport::WriteFile(dir / "blocker", "x");
    TestSupport::WriteFile(dir / "src", "new");
    EXPECT_THROW(ZFile::CopyFile(dir / "src", dir / "blocker/dst"), QX::IOError)
        << "a file stands where the folder goes";
    fs::create_directories(dir / "adir");
    EXPECT_THROW(ZFile::CopyFile(dir / "src", dir / "adir"), QX::IOError) << "a folder stands at the target";
    EXPECT_EQ(TestSupport::ReadFile(dir / "dst"), "old");
    EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"adir", "blocker", "dst", "src"}));
}

// The shared replacement says which step failed and why, and leaves no temporary file behind.
TEST(ReplacementTest, AFailedStepSaysWhichAndWhyAndLeavesNoTemporaryFile) {
    using QX::detail::Replacement;
    TestSupport::TempDir dir;
    fs::create_directories(dir / "taken/inside");  // a folder that is not empty is not replaced
    const std::string bytes = "new";
    struct Case {
        const char* name;
        std::string target;
        bool done;
        Replacement::Step step;
        int error;
    };
    const Case cases[] = {
        {"a new file", dir / "new.txt", true, {}, 0},
        {"a missing folder", dir / "missing/f.txt", false, Replacement::Step::Create, ENOENT},
        {"a folder in the way", dir / "taken", false, Replacement::Step::Replace, EISDIR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            Replacement file;
            const bool done = file.Create(c.target) &&
                              file.Write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()) &&
                              file.Commit();
            EXPECT_EQ(done, c.done);
            if (!done) {
                EXPECT_EQ(file.step(), c.step);
                EXPECT_EQ(file.error(), c.error);
            }
        }
        if (c.done) {
            EXPECT_EQ(TestSupport::ReadFile(c.target), bytes);
        }
    }
    EXPECT_EQ(Entries(dir.str()), (std::vector<std::string>{"new.txt", "taken", "taken/inside"}));
}
