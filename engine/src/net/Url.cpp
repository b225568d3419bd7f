/*
 * Tells file URLs and web addresses apart and converts between file URLs and local paths.
 * FileUrlToPath strips the scheme and the authority, undoes percent escapes and drops the slash
 * before a drive letter. PathToFileUrl goes the other way, putting that slash back and escaping
 * through AppendEscaped; EscapePath uses the same escaping but does not spare ':'.
 */
#include "engine/net/Url.h"

#include "engine/detail/Hex.h"

namespace Engine::Url {

namespace {

using Engine::detail::HexValue;

// The prefix must be given in lower case, since only the text's letters are folded, and of those
// just A to Z.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

bool IsFileUrl(std::string_view url) { return StartsWithNoCase(url, "file:"); }

bool IsHttpUrl(std::string_view url) { return StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://"); }

std::optional<std::string> FileUrlToPath(std::string_view url) {
    if (!IsFileUrl(url)) return std::nullopt;
    std::string_view rest = url.substr(5);
    if (rest.starts_with("//")) {
        // An authority: empty or "localhost" names this machine; any other host is not ours.
        rest.remove_prefix(2);
        const size_t slash = rest.find('/');
        const std::string_view host = rest.substr(0, slash);
        // The length test keeps out longer hosts that merely begin with "localhost".
        if (!host.empty() && !(host.size() == 9 && StartsWithNoCase(host, "localhost"))) return std::nullopt;
        if (slash == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(slash);
    }
    if (rest.empty() || rest.front() != '/') return std::nullopt;
    std::string path;
    path.reserve(rest.size());
    for (size_t i = 0; i < rest.size(); ++i) {
        const char c = rest[i];
        // A '%' without two hex digits after it stays as it is, so "100%" keeps its sign. Each
        // escape is undone once: "%2541" becomes "%41", not "A".
        if (c == '%' && i + 2 < rest.size() && HexValue(rest[i + 1]) >= 0 && HexValue(rest[i + 2]) >= 0) {
            const char decoded = static_cast<char>(HexValue(rest[i + 1]) * 16 + HexValue(rest[i + 2]));
            // A zero byte would end the path early wherever it is used as a C string.
            if (decoded == '\0') return std::nullopt;
            path.push_back(decoded);
            i += 2;
        } else {
            path.push_back(c);
        }
    }
    // "/C:/x": a drive path.
    if (path.size() >= 3 && path[0] == '/' && IsDriveLetter(path[1]) && path[2] == ':') path.erase(0, 1);
    return path;
}

namespace {

// Appends `path` with every byte percent-escaped but letters, digits, "-._~", '/' and, where
// `colon` says so, ':'.
void AppendEscaped(std::string& out, std::string_view path, bool colon) {
    static constexpr char hex[] = "0123456789ABCDEF";
    for (unsigned char c : path) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~' || c == '/' || (colon && c == ':');
        if (plain) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            // The byte is unsigned, so both halves index 0 to 15: a space, 0x20, becomes "%20".
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
}

}  // namespace

std::string EscapePath(std::string_view path) {
    std::string escaped;
    escaped.reserve(path.size());
    AppendEscaped(escaped, path, false);
    return escaped;
}

std::string PathToFileUrl(std::string_view path) {
    std::string url = "file://";
    if (path.empty() || path.front() != '/') url.push_back('/');
    AppendEscaped(url, path, true);
    return url;
}

}  // namespace Engine::Url
