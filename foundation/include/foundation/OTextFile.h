#pragma once
// Whole text files: reading them as text or lines in a given or detected encoding, writing
// them with the encoding's byte-order mark, appending, and finding out in which encoding an
// existing file is stored.
//
// Detection, in this order: UTF-8 when the bytes pass the UTF-8 structure test (see
// IsUTF8Bytes), else by the first three bytes: EF BB BF is UTF-8, FE FF 00 UTF-16 big-endian,
// FF FE 41 UTF-16 little-endian (the third byte is the high byte of a first character below
// U+0100, or the letter A), anything else the system's default encoding. A missing file is
// UTF-8. The file is opened read-only, so read-only files are detected too.
//
// Reading: a byte-order mark of UTF-8, UTF-16 or UTF-32 (either order) at the very start
// picks the decoding in place of the given encoding and is not part of the text; bytes
// invalid in the encoding read as U+FFFD. A line ends at LF, CR or CR LF.
//
// Reading and detection take regular files only: a folder, a named pipe or a device (such as
// /dev/zero) is an IOError, never an open that blocks or a read without end.
//
// File-system errors come as Tarvex::IOError. No state; every call opens and
// closes its file. Any thread.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/TextEncoding.h"

namespace Tarvex::IO {

class OTextFile {
public:
    OTextFile() = default;

    // The lines of the file; an empty list when no file is there.
    static std::vector<std::string> Read(const std::string& filePath);
    static std::vector<std::string> Read(const std::string& filePath, TextEncoding encoding);
    // The whole text; "" when no file is there.
    static std::string ReadToEnd(const std::string& filePath);
    static std::string ReadToEnd(const std::string& filePath, TextEncoding encoding);

    // Creates the file's folder, creates or empties the file, writes the mark and the text.
    static void Write(const std::string& filePath, std::string_view msg) { Write(filePath, msg, TextEncoding::UTF8()); }
    static void Write(const std::string& filePath, std::string_view msg, TextEncoding encoding);
    // Write in the encoding of the file that is there (UTF-8 for a new file).
    static void WriteAutoEncoding(const std::string& filePath, std::string_view msg);
    // Appends the text, creating the file (not its folder) when missing; the mark is written
    // first only into an empty file.
    static void WriteAppend(const std::string& filePath, std::string_view msg) {
        WriteAppend(filePath, msg, TextEncoding::UTF8());
    }
    static void WriteAppend(const std::string& filePath, std::string_view msg, TextEncoding encoding);

    // The encoding of the file at path; UTF-8 when no file is there. An empty path is an
    // argument error.
    static TextEncoding GetEncodingType(const std::string& path);
    // The encoding of the stream's bytes from its position to its end (a stream of 2^31 bytes
    // or more is tested as if empty); closes the stream.
    static TextEncoding GetEncodingType(std::ifstream& fs);

private:
    static bool IsUTF8Bytes(std::string_view data);
};

namespace detail {

// The UTF-8 structure test over data given in pieces: lead bytes 80-BF, FE and FF reject the
// data at once, as does a missing continuation byte; sequences of up to six bytes pass,
// without checks of overlong forms or code point ranges. Data that ends inside a character is
// not UTF-8 (it can be no well-formed text).
class Utf8StructureTest {
public:
    // False once the data is rejected; the rest need not be fed.
    bool Feed(std::string_view piece);
    // The verdict after the last piece.
    bool Accepted() const { return !_rejected && _owed == 1; }

private:
    int _owed = 1;  // bytes still owed by the current character, 1 between characters
    bool _rejected = false;
};

// The detection above over bytes in memory.
TextEncoding EncodingOfBytes(std::string_view bytes);

}  // namespace detail

}  // namespace Tarvex::IO
