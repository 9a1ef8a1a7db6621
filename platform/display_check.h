// Whether the windowing system can be reached before Qt tries: Qt ends the
// process with an abort and a misleading hint when it cannot connect.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Why no window can be shown, or "" when a display is there (or a Qt platform
// was chosen explicitly, which Qt then checks itself).
std::string missing_display();
// The same for a program given args (without its name): "" when they choose a
// Qt platform ("-platform NAME", Qt takes "--platform" too).
std::string missing_display(const std::vector<std::string>& args);

// The window program's message when missing_display() gave why: what is
// missing and how to start it anyway, then hint (may be empty) on a line of its own.
std::string needs_display_message(const std::string& program, const std::string& why, const std::string& hint);

}  // namespace platform
