#pragma once
// URL forms of files and web addresses, as bundles and web requests accept them.

#include <optional>
#include <string>
#include <string_view>

namespace Engine::Url {

// "file:..." (the scheme in any case).
bool IsFileUrl(std::string_view url);
// "http://..." or "https://..." (the scheme in any case).
bool IsHttpUrl(std::string_view url);

// The file-system path of a file URL, percent escapes decoded: "file:///a/b%20c" and
// "file://localhost/a/b%20c" give "/a/b c", "file:///C:/x" gives "C:/x". A '%' that starts no
// valid escape stays as it is (file URLs are often made by joining a prefix and a plain path).
// None for another URL, another host, or an escape of the NUL character.
std::optional<std::string> FileUrlToPath(std::string_view url);

// The file URL of an absolute path ("/a/b c" gives "file:///a/b%20c"): everything but
// unreserved characters and '/' is percent-escaped.
std::string PathToFileUrl(std::string_view path);

// A path for the path part of an http(s) URL: every byte but the unreserved characters
// (letters, digits, "-", ".", "_", "~") percent-escaped in each name, the "/" between names
// kept. "a b/h#1?.txt" gives "a%20b/h%231%3F.txt"; a "%" of the name becomes "%25", so the
// server is asked for the name as it is.
std::string EscapePath(std::string_view path);

}  // namespace Engine::Url
