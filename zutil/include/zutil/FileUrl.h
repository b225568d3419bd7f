#pragma once
// File URLs made from file-system paths, so that a URL and its path always name the same file.
//
//   FileUrl("/data/p%41q/a b.txt")  "file:///data/p%2541q/a%20b.txt"
//   FileUrl("C:/game/x.ab")         "file:///C:/game/x.ab"
//   FileUrl("rel/x.txt")            "file:///<working folder>/rel/x.txt"
//
// Every byte but the unreserved characters (letters, digits, "-._~"), '/' and ':' is
// percent-escaped, so a '%', a blank, a '#', a '?' or a '\' in a name stays part of the name (the
// URL reads back as the path byte for byte). A path given relative is made absolute against the
// working folder of the moment; a drive path (a letter and ':', as "C:/x") counts as absolute.
//
// Joining: FileUrl(folder) + FileUrlEscape(relative) == FileUrl(folder + relative) for a folder
// that ends with "/", so a base folder's URL form takes relative paths escaped alone.
//
// Pure functions; any thread (FileUrl reads the working folder only for a relative path).

#include <string>
#include <string_view>

namespace QX {

std::string FileUrl(std::string_view path);
// The escaped form of a relative path, to append to a folder's file URL.
std::string FileUrlEscape(std::string_view relative);
// Appends the escaped form of `relative` to `url`.
void AppendFileUrlEscaped(std::string& url, std::string_view relative);

}  // namespace QX
