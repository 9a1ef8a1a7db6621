/*
 * Turns the argument list into an Options value and builds the help text. parse_options scans the
 * list twice: first for a help or version request, then for options that take a value, which it
 * hands to take_value. Bad input is reported only through options.error; printing and exiting are
 * left to the caller.
 */
#include "app/options.h"

namespace app {

namespace {

// Matches "--name VALUE" and "--name=VALUE"; advances i past the value.
bool take_value(const std::vector<std::string>& args, std::size_t& i, const std::string& name, std::string& value,
                std::string& error) {
    const std::string& arg = args[i];
    if (arg == name) {
        // Returns true although nothing was read: the name did match, and false would let
        // parse_options replace this message with "unknown option".
        if (i + 1 >= args.size()) {
            error = name + " needs a value";
            return true;
        }
        value = args[++i];
        return true;
    }
    // For "--sim=a.cfg" the prefix "--sim=" matches at position 0 and substr(6) gives "a.cfg".
    // "--simx" fails both tests and ends as unknown.
    if (arg.rfind(name + "=", 0) == 0) {
        value = arg.substr(name.size() + 1);
        return true;
    }
    return false;
}

}  // namespace

Options parse_options(const std::vector<std::string>& args) {
    Options options;
    // Help and version answer before anything else is read, wherever they
    // stand and whatever else the line holds; the first of them wins.
    for (const std::string& arg : args) {
        if (arg == "--help" || arg == "-h") {
            options.help = true;
            break;
        }
        if (arg == "--version" || arg == "-v") {
            options.version = true;
            break;
        }
    }
    // Stops at the first error, so that is the one reported. A repeated option overwrites its
    // earlier value.
    for (std::size_t i = 0; i < args.size() && options.error.empty(); ++i) {
        const std::string& arg = args[i];
        // Already handled above; without this skip they would be reported as unknown.
        if (arg == "--help" || arg == "-h" || arg == "--version" || arg == "-v")
            continue;
        if (take_value(args, i, "--runtime", options.runtime, options.error) ||
            take_value(args, i, "--sim", options.sim, options.error))
            continue;
        else
            options.error = "unknown option: " + arg;
    }
    return options;
}

std::string usage_text(const std::string& program) {
    return "Usage: " + program +
           " [options]\n"
           "Posture assessment with depth sensors (OWAS, REBA).\n"
           "\n"
           "Options:\n"
           "  --runtime PATH  sensor runtime library to load (default: $POSTURION_RUNTIME,\n"
           "                  else the simulated runtime beside the program or in\n"
           "                  ../lib/posturion)\n"
           "  --sim FILE      configuration of the simulated runtime (sets $POSTURION_SIM)\n"
           "  -h, --help      show this help and exit\n"
           "  -v, --version   show the version and exit\n"
           "\n"
           "Environment:\n"
           "  POSTURION_RUNTIME     sensor runtime library, as --runtime\n"
           "  POSTURION_SIM         configuration of the simulated runtime, as --sim\n"
           "  POSTURION_AUTO_ANSWER yes or no: answers every question without showing it\n"
           "  POSTURION_STATUS_LOG  file to which the main window's state and the tracker's\n"
           "                        status are appended as they change (scripted runs)\n";
}

}  // namespace app
