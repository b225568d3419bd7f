#pragma once
// "tarvex svga": shows what an SVGA movie holds, and renders it frame by frame.
// Main thread only (the tool's commands run there).

#include <CLI/CLI.hpp>

#include <cstdint>

namespace Tarvex::Tool {

// What "svga render" takes on from a movie, which is outside input; each is refused with one
// line before anything is drawn. Settable on the command line (--max-stage-pixels,
// --max-frames).
struct SvgaRenderLimits {
    // The stage's pixels, width x height rounded: 4096 x 4096, 64 MiB a frame, beyond any
    // phone's screen (a 100000 x 100000 stage would need 40 GB).
    std::uint64_t maxStagePixels = 4096ull * 4096ull;
    // The frames of a whole movie rendered without --frames: two minutes at 25 frames a second
    // (a movie may claim 2,147,483,647 frames). With --frames the range given is rendered.
    int maxFramesWithoutRange = 3000;
};

// Adds the "svga" subcommand, with "info" and "render", to the tool's command line.
void AddSvgaCommand(CLI::App& app);

}  // namespace Tarvex::Tool
