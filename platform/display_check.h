// Whether the windowing system can be reached before Qt tries: Qt ends the
// process with an abort and a misleading hint when it cannot connect.
#pragma once

#include <string>

namespace app {

// Why no window can be shown, or "" when a display is there (or a Qt platform
// was chosen explicitly, which Qt then checks itself).
std::string missing_display();

inline constexpr const char* kNeedsDisplayMessage =
    "posturion needs a graphical display, and none can be reached (%s).\n"
    "Start it from a desktop session, or under a virtual display: xvfb-run -a posturion\n"
    "Without a display, scripts/run runs the OWAS assessment headless on a simulated work cycle,\n"
    "and posturion-assess assesses a recording: posturion-assess --help\n";

}  // namespace app
