#pragma once
// The progress of a long command that moves files (update, content build): a bar on a terminal,
// drawn through the tool's one progress bar so that log lines never share its line; elsewhere a
// plain line for every file done, or nothing, as the command chooses. Main thread only (the
// commands run there).

#include <cstdint>

#include "ToolOutput.h"
#include "resources/detail/Progress.h"

namespace Tarvex::Tool {

class ProgressLine {
public:
    enum class Plain { Lines, Quiet };  // what a run whose output is not a terminal prints

    explicit ProgressLine(Plain plain = Plain::Lines) : _plain(plain) {}
    // Draws the bar again (or prints the plain line) when the progress has moved.
    void Show(const QX::detail::Progress& p);
    // Ends the bar's line before other output.
    void Done() { _bar.Done(); }

private:
    ProgressBar _bar;
    Plain _plain;
    std::int64_t _bytes = -1;
    int _files = -1, _printedFiles = -1;
};

}  // namespace Tarvex::Tool
