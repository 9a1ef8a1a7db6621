// The command line of the posturion executable.
#pragma once

#include <string>
#include <vector>

namespace app {

struct Options {
    std::string runtime;   // --runtime PATH
    std::string sim;       // --sim FILE
    bool help = false;     // -h, --help (at most one of help and version)
    bool version = false;  // -v, --version
    std::string error;     // non-empty when the command line is not understood
};

// Parses the arguments after the program name. Both "--runtime PATH" and
// "--runtime=PATH" are accepted.
Options parse_options(const std::vector<std::string>& args);

std::string usage_text(const std::string& program);

}  // namespace app
