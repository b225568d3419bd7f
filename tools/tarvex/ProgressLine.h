#pragma once
// The progress of a long command as one line on standard output: a bar that redraws itself on
// a terminal; elsewhere a plain line for every file done, or nothing, as the command chooses.
// Main thread only (the commands run there).

#include <cstdint>

#include "resources/detail/Progress.h"

namespace Tarvex::Tool {

class ProgressLine {
public:
    enum class Plain { Lines, Quiet };  // what a run whose output is not a terminal prints

    explicit ProgressLine(Plain plain = Plain::Lines);
    // Draws the bar again (or prints the plain line) when the progress has moved.
    void Show(const QX::detail::Progress& p);
    // Ends the bar's line before other output.
    void Break();

private:
    bool _terminal;
    Plain _plain;
    bool _open = false;
    std::int64_t _bytes = -1;
    int _files = -1, _printedFiles = -1;
};

}  // namespace Tarvex::Tool
