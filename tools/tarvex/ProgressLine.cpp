#include "ProgressLine.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace Tarvex::Tool {

ProgressLine::ProgressLine(Plain plain) : _terminal(::isatty(STDOUT_FILENO) == 1), _plain(plain) {}

void ProgressLine::Show(const QX::detail::Progress& p) {
    if (p.bytes == _bytes && p.files == _files) return;
    _bytes = p.bytes;
    _files = p.files;
    const double share = p.bytesTotal > 0 ? static_cast<double>(p.bytes) / static_cast<double>(p.bytesTotal) : 1.0;
    char line[160];
    if (_terminal) {
        constexpr int width = 30;
        const int filled = std::clamp(static_cast<int>(share * width + 0.5), 0, width);
        std::snprintf(line, sizeof line, "\r[%-*s] %5.1f%%  %.2f/%.2f MiB  %d/%d files", width,
                      std::string(static_cast<size_t>(filled), '#').c_str(), share * 100,
                      static_cast<double>(p.bytes) / 1048576.0, static_cast<double>(p.bytesTotal) / 1048576.0, p.files,
                      p.filesTotal);
        std::fputs(line, stdout);
        std::fflush(stdout);
        _open = true;
    } else if (_plain == Plain::Lines) {
        // Plain output: a line for every file done.
        if (p.files == _printedFiles) return;
        _printedFiles = p.files;
        std::snprintf(line, sizeof line, "progress %d/%d files, %lld/%lld bytes\n", p.files, p.filesTotal,
                      static_cast<long long>(p.bytes), static_cast<long long>(p.bytesTotal));
        std::fputs(line, stdout);
    }
}

void ProgressLine::Break() {
    if (_open) std::fputs("\n", stdout);
    _open = false;
}

}  // namespace Tarvex::Tool
