#include "ProgressLine.h"

#include <cstdio>
#include <string>

namespace Tarvex::Tool {

void ProgressLine::Show(const QX::detail::Progress& p) {
    if (p.bytes == _bytes && p.files == _files) return;
    _bytes = p.bytes;
    _files = p.files;
    const std::string counts = FormatSize(p.bytes) + " of " + FormatSize(p.bytesTotal) + "  " +
                               std::to_string(p.files) + " of " + std::to_string(p.filesTotal) + " files";
    if (_bar.Enabled()) {
        const double share = p.bytesTotal > 0 ? static_cast<double>(p.bytes) / static_cast<double>(p.bytesTotal) : 1.0;
        char percent[16];
        std::snprintf(percent, sizeof percent, "%5.1f%%  ", share * 100);
        _bar.Show(share, percent + counts);
    } else if (_plain == Plain::Lines && p.files != _printedFiles) {
        _printedFiles = p.files;
        PrintLine("progress " + counts);
    }
}

}  // namespace Tarvex::Tool
