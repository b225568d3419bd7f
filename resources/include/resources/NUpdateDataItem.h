#pragma once
// One row of a version list: the unit that every update strategy compares, fetches and installs.
//
// Version-list text: rows "Part|Path|Key|Size" separated by "\r\n" (written files end every row
// with it, the last one included); empty rows are skipped, cells after the fourth ignored.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace QX {

struct NUpdateDataItem {
    std::string Part;
    std::string Path;  // logical path below the content root, e.g. "ab/ui/panlogin_bg.ab"
    std::string Key;   // MD5 of the file: 32 lower-case hexadecimal digits, compared as exact text
    std::int32_t Size = 0;
    // clang-format off
    std::string Ver;   // the server folder the file comes from; empty for rows of the local lists

    // The rows of version-list text s, in order, each with Ver = ver. A row with fewer than four
    // cells, or whose size is not a decimal 32-bit number, fails the whole read: throws
    // std::invalid_argument naming the row, and nothing is returned.
    static std::vector<NUpdateDataItem> Read(std::string_view s, const std::string& ver);
    // clang-format on

    // "Part|Path|Key|Size", without the row separator.
    std::string ToString() const;
    // Ver + "/" + Part + "/" + Path: where the normal update fetches the file below the base URL.
    std::string URL() const;
    // What a download URL below the base URL is made of, each name percent-escaped
    // (Engine::Url::EscapePath), so that a file name with " ", "#", "?" or "%" is asked for as
    // it is: URL() for the normal update (Ver/Part/Path), Ver/Path for the play-time ones.
    std::string EscapedURL() const;
    std::string EscapedPlayTimeURL() const;
    // The download folder (NUpdate::GetDownloadDir) followed by Path.
    std::string TempPath() const;

    bool operator==(const NUpdateDataItem&) const = default;
};

}  // namespace QX
