#include "foundation/OTextFile.h"

#include <bit>
#include <cstring>
#include <memory>

#include "Ascii.h"
#include "FileSystem.h"
#include "foundation/OFile.h"

namespace Tarvex::IO {
namespace detail {

bool Utf8StructureTest::Feed(std::string_view piece) {
    const auto* p = reinterpret_cast<const unsigned char*>(piece.data());
    const std::size_t n = piece.size();
    for (std::size_t i = 0; i < n && !_rejected;) {
        if (_owed == 1) {
            i = SkipAscii(p, i, n);
            if (i == n) break;
            const unsigned char b = p[i++];
            const int ones = std::countl_one(b);
            if (ones == 1 || ones >= 7) {
                _rejected = true;
            } else {
                _owed = ones;
            }
        } else {
            if ((p[i++] & 0xC0) != 0x80) {
                _rejected = true;
            } else {
                --_owed;
            }
        }
    }
    return !_rejected;
}

namespace {

constexpr std::size_t kPiece = 1 << 16;
constexpr std::uint64_t kLargest = 1ull << 31;  // files of this size or more are tested as if empty

// The detection over up to `count` bytes delivered by read(buffer, size) -> bytes read (0 at
// the end). Reading stops as soon as the structure test has rejected the data.
template <class Read>
TextEncoding Detect(std::uint64_t count, Read&& read) {
    Utf8StructureTest test;
    unsigned char head[3];
    std::size_t headSize = 0;
    std::unique_ptr<char[]> buffer(new char[kPiece]);
    while (count > 0) {
        const std::size_t n = read(buffer.get(), static_cast<std::size_t>(std::min<std::uint64_t>(count, kPiece)));
        if (n == 0) break;
        count -= n;
        for (std::size_t i = 0; headSize < 3 && i < n; ++i) head[headSize++] = static_cast<unsigned char>(buffer[i]);
        if (!test.Feed(std::string_view(buffer.get(), n))) break;
    }
    if (test.Accepted()) return TextEncoding::UTF8();
    if (headSize == 3) {
        if (head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF) return TextEncoding::UTF8();
        if (head[0] == 0xFE && head[1] == 0xFF && head[2] == 0x00) return TextEncoding::UTF16BE();
        if (head[0] == 0xFF && head[1] == 0xFE && head[2] == 0x41) return TextEncoding::UTF16LE();
    }
    return TextEncoding::SystemDefault();
}

}  // namespace

TextEncoding EncodingOfBytes(std::string_view bytes) {
    const std::uint64_t count = bytes.size() < kLargest ? bytes.size() : 0;
    return Detect(count, [&](char* buffer, std::size_t size) {
        const std::size_t n = std::min(size, bytes.size());
        std::memcpy(buffer, bytes.data(), n);
        bytes.remove_prefix(n);
        return n;
    });
}

}  // namespace detail

bool OTextFile::IsUTF8Bytes(std::string_view data) {
    detail::Utf8StructureTest test;
    test.Feed(data);
    return test.Accepted();
}

// Opened read-only: detection needs no write access, and a read-only file must be readable.
TextEncoding OTextFile::GetEncodingType(const std::string& path) {
    const OFile file(path);
    if (!file.Exists()) return TextEncoding::UTF8();
    detail::ReadFd fd(path, "cannot open the file for reading");
    const auto length = static_cast<std::uint64_t>(fd.status().st_size);
    return detail::Detect(length < detail::kLargest ? length : 0, [&](char* buffer, std::size_t size) {
        return detail::ReadSome(fd.get(), buffer, size, path);
    });
}

TextEncoding OTextFile::GetEncodingType(std::ifstream& fs) {
    struct Closer {
        std::ifstream& fs;
        ~Closer() { fs.close(); }
    } closer{fs};
    const auto here = fs.tellg();
    fs.seekg(0, std::ios::end);
    const auto end = fs.tellg();
    fs.seekg(here);
    const std::uint64_t length = end > 0 ? static_cast<std::uint64_t>(end) : 0;
    return detail::Detect(length < detail::kLargest ? length : 0, [&](char* buffer, std::size_t size) {
        fs.read(buffer, static_cast<std::streamsize>(size));
        return static_cast<std::size_t>(fs.gcount());
    });
}

std::string OTextFile::ReadToEnd(const std::string& filePath) { return ReadToEnd(filePath, GetEncodingType(filePath)); }

std::string OTextFile::ReadToEnd(const std::string& filePath, TextEncoding encoding) {
    if (!OFile::ExistsPath(filePath)) return {};
    return TextEncoding::ReadText(detail::ReadAll<std::string>(filePath), encoding);
}

std::vector<std::string> OTextFile::Read(const std::string& filePath) {
    return Read(filePath, GetEncodingType(filePath));
}

std::vector<std::string> OTextFile::Read(const std::string& filePath, TextEncoding encoding) {
    const std::string text = ReadToEnd(filePath, encoding);
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
    return lines;
}

void OTextFile::Write(const std::string& filePath, std::string_view msg, TextEncoding encoding) {
    OFile(filePath).CreateDir();
    detail::Fd fd(filePath, O_WRONLY | O_CREAT | O_TRUNC, "cannot create the file");
    detail::WriteAll(fd.get(), encoding.Preamble(), filePath);
    detail::WriteAll(fd.get(), encoding.Encode(msg), filePath);
}

void OTextFile::WriteAutoEncoding(const std::string& filePath, std::string_view msg) {
    Write(filePath, msg, GetEncodingType(filePath));
}

void OTextFile::WriteAppend(const std::string& filePath, std::string_view msg, TextEncoding encoding) {
    detail::Fd fd(filePath, O_WRONLY | O_CREAT | O_APPEND, "cannot open the file for appending");
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) detail::ThrowErrno("cannot read the file", filePath);
    if (st.st_size == 0) detail::WriteAll(fd.get(), encoding.Preamble(), filePath);
    detail::WriteAll(fd.get(), encoding.Encode(msg), filePath);
}

}  // namespace Tarvex::IO
