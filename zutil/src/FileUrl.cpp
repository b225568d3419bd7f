#include "zutil/FileUrl.h"

#include <array>
#include <filesystem>

namespace QX {
namespace {

// The characters a file URL carries as they are: unreserved ones, and the separators '/' and ':'.
constexpr std::array<bool, 256> PlainTable = [] {
    std::array<bool, 256> plain{};
    for (int c = 0; c < 256; ++c)
        plain[static_cast<size_t>(c)] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                        c == '-' || c == '.' || c == '_' || c == '~' || c == '/' || c == ':';
    return plain;
}();

inline bool Plain(unsigned char c) { return PlainTable[c]; }

// Looks at the letter and colon only, so "C:" and "C:x" count as rooted too.
bool IsDrivePath(std::string_view path) {
    return path.size() >= 2 && path[1] == ':' &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

}  // namespace

void AppendFileUrlEscaped(std::string& url, std::string_view relative) {
    static constexpr char hex[] = "0123456789ABCDEF";
    size_t plainRun = 0;  // the leading run that needs no escape is copied in one go
    while (plainRun < relative.size() && Plain(static_cast<unsigned char>(relative[plainRun]))) ++plainRun;
    url.append(relative.substr(0, plainRun));
    for (size_t i = plainRun; i < relative.size(); ++i) {
        // Unsigned, since a negative char would index outside the tables. Escaping goes byte by
        // byte: 0xC3 gives "%C3".
        const auto c = static_cast<unsigned char>(relative[i]);
        if (Plain(c)) {
            url.push_back(static_cast<char>(c));
        } else {
            url.push_back('%');
            url.push_back(hex[c >> 4]);
            url.push_back(hex[c & 15]);
        }
    }
}

std::string FileUrlEscape(std::string_view relative) {
    std::string out;
    out.reserve(relative.size());
    AppendFileUrlEscaped(out, relative);
    return out;
}

std::string FileUrl(std::string_view path) {
    std::string absolute;
    const bool rooted = (!path.empty() && path.front() == '/') || IsDrivePath(path);
    if (!rooted) {
        absolute = std::filesystem::current_path().generic_string();
        if (absolute.empty() || absolute.back() != '/') absolute.push_back('/');
    }
    absolute.append(path);
    std::string url = "file://";
    url.reserve(url.size() + absolute.size() + 1);
    if (absolute.front() != '/') url.push_back('/');
    AppendFileUrlEscaped(url, absolute);
    return url;
}

}  // namespace QX
