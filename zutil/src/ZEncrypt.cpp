#include "zutil/ZEncrypt.h"

#include <openssl/evp.h>

#include <cstdint>
#include <memory>
#include <stdexcept>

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

}  // namespace

std::string ZEncrypt::MD5(BytesView data) {
    // One context per thread, reused: making one per call costs more than hashing a short text.
    thread_local std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!context || EVP_DigestInit_ex2(context.get(), Md5Algorithm(), nullptr) != 1 ||
        EVP_DigestUpdate(context.get(), data.data(), data.size()) != 1 ||
        EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
        throw std::runtime_error("MD5: digest failed");
    static constexpr char hex[] = "0123456789abcdef";
    std::string text(2 * length, '\0');
    for (unsigned int i = 0; i < length; ++i) {
        text[2 * i] = hex[digest[i] >> 4];
        text[2 * i + 1] = hex[digest[i] & 0xF];
    }
    return text;
}

std::string ZEncrypt::MD5(std::string_view text) {
    return MD5(BytesView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace QX
