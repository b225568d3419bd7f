#include "zutil/ZEncrypt.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <stdexcept>

#include "ReadBuffer.h"

namespace QX {
namespace {

// Fetched once: an implicit fetch on every digest costs more than hashing a short text.
const EVP_MD* Md5Algorithm() {
    static const EVP_MD* md = [] {
        EVP_MD* fetched = EVP_MD_fetch(nullptr, "MD5", nullptr);
        if (!fetched) throw std::runtime_error("MD5: the algorithm is not available");
        return fetched;
    }();
    return md;
}

using Context = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

// One context per thread, reused: making one per call costs more than hashing a short text.
EVP_MD_CTX* ThreadContext() {
    thread_local Context context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex2(context.get(), Md5Algorithm(), nullptr) != 1)
        throw std::runtime_error("MD5: digest failed");
    return context.get();
}

std::string Finish(EVP_MD_CTX* context) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context, digest, &length) != 1) throw std::runtime_error("MD5: digest failed");
    static constexpr char hex[] = "0123456789abcdef";
    std::string text(2 * length, '\0');
    for (unsigned int i = 0; i < length; ++i) {
        text[2 * i] = hex[digest[i] >> 4];
        text[2 * i + 1] = hex[digest[i] & 0xF];
    }
    return text;
}

// Closes the descriptor when the scope ends.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

std::string ZEncrypt::MD5(BytesView data) {
    EVP_MD_CTX* context = ThreadContext();
    if (EVP_DigestUpdate(context, data.data(), data.size()) != 1) throw std::runtime_error("MD5: digest failed");
    return Finish(context);
}

std::string ZEncrypt::MD5(std::string_view text) {
    return MD5(BytesView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::optional<std::string> ZEncrypt::MD5File(const std::string& path) {
    Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    struct stat st {};
    if (file.fd < 0 || ::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    ::posix_fadvise(file.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    // Chunks large enough that the system calls cost little next to the hashing, small enough
    // to be still in the cache when hashed; read into the thread's aligned buffer.
    constexpr size_t ChunkSize = 256 * 1024;
    static_assert(ChunkSize <= detail::kReadBufferSize);
    std::uint8_t* const chunk = detail::ReadBuffer();
    EVP_MD_CTX* context = ThreadContext();
    for (;;) {
        ssize_t n = ::read(file.fd, chunk, ChunkSize);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (EVP_DigestUpdate(context, chunk, static_cast<size_t>(n)) != 1)
            throw std::runtime_error("MD5: digest failed");
    }
    return Finish(context);
}

struct ZEncrypt::MD5Digest::Context {
    Context() = default;
    ::QX::Context context{EVP_MD_CTX_new(), EVP_MD_CTX_free};
};

ZEncrypt::MD5Digest::MD5Digest() : _context(std::make_unique<Context>()) {
    if (!_context->context || EVP_DigestInit_ex2(_context->context.get(), Md5Algorithm(), nullptr) != 1)
        throw std::runtime_error("MD5: digest failed");
}

ZEncrypt::MD5Digest::~MD5Digest() = default;

void ZEncrypt::MD5Digest::Add(BytesView chunk) {
    if (EVP_DigestUpdate(_context->context.get(), chunk.data(), chunk.size()) != 1)
        throw std::runtime_error("MD5: digest failed");
}

std::string ZEncrypt::MD5Digest::Text() { return Finish(_context->context.get()); }

}  // namespace QX
