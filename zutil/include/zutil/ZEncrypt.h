#pragma once
// MD5 digests of bytes, texts and files, as the version lists keep them. Any thread; a
// MD5Digest is used by one thread at a time.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "zutil/Bytes.h"

namespace QX {

class ZEncrypt final {
public:
    ZEncrypt() = delete;

    // The MD5 digest as 32 lower-case hexadecimal digits.
    static std::string MD5(BytesView data);
    static std::string MD5(std::string_view text);

    // The MD5 digest of the file's bytes, the same text as MD5 of its whole content, read in
    // pieces so that a file of any size needs only a small buffer. Nothing when the file is
    // missing, is not a regular file or cannot be read.
    static std::optional<std::string> MD5File(const std::string& path);

    // The MD5 digest of bytes given chunk by chunk, in order: Text() is what MD5 of all the
    // chunks together gives. For bytes that are hashed as they pass by on their way elsewhere.
    class MD5Digest final {
    public:
        MD5Digest();
        ~MD5Digest();
        MD5Digest(const MD5Digest&) = delete;
        MD5Digest& operator=(const MD5Digest&) = delete;

        void Add(BytesView chunk);
        // Ends the digest: no Add may follow.
        std::string Text();

    private:
        struct Context;
        std::unique_ptr<Context> _context;
    };
};

}  // namespace QX
