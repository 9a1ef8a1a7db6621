#pragma once

#include <string>

namespace app {

// Registry key whose default value is Kinect Studio's shell-open command.
inline constexpr const char* kKinectStudioCommandKey = "KinectStudio.exe\\shell\\open\\command";

// The program path inside a registered command of the form
// "<path>" "%1": the first character goes, then the last six when that many remain.
std::string path_from_command(const std::string& command);

}  // namespace app
