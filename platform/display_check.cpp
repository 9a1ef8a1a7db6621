/*
 * Decides from environment variables, and if they leave it open from a trial X connection, whether
 * a window can be shown, and words the message for when it cannot. An empty reason means go ahead.
 * The variables are checked first, so libxcb is loaded only when DISPLAY is set and no platform
 * other than xcb was asked for.
 */
#include "platform/display_check.h"

#include <dlfcn.h>

#include <cstdlib>

namespace platform {
namespace {

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Connects to the X server the way Qt's xcb platform will, through libxcb
// loaded at run time (Qt has it loaded anyway when it runs on X).
bool x_server_answers(const std::string& display) {
    void* xcb = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!xcb)
        return true;  // cannot tell: let Qt try
    using Connect = void* (*)(const char*, int*);
    using HasError = int (*)(void*);
    using Disconnect = void (*)(void*);
    const auto connect = reinterpret_cast<Connect>(dlsym(xcb, "xcb_connect"));
    const auto has_error = reinterpret_cast<HasError>(dlsym(xcb, "xcb_connection_has_error"));
    const auto disconnect = reinterpret_cast<Disconnect>(dlsym(xcb, "xcb_disconnect"));
    bool answers = true;
    // A missing symbol leaves the answer true, like a missing library.
    if (connect && has_error && disconnect) {
        void* connection = connect(display.c_str(), nullptr);
        // xcb_connect returns a connection object even on failure, so only the error query tells,
        // and the object must be released either way.
        answers = connection && has_error(connection) == 0;
        if (connection)
            disconnect(connection);
    }
    dlclose(xcb);
    return answers;
}

}  // namespace

std::string missing_display() {
    const std::string platform = env("QT_QPA_PLATFORM");
    // A prefix test: "xcb" goes on to the checks below, "offscreen" returns here.
    if (!platform.empty() && platform.rfind("xcb", 0) != 0)
        return "";
    const std::string display = env("DISPLAY");
    if (display.empty()) {
        // Wayland counts only when no platform was chosen: with QT_QPA_PLATFORM=xcb, an empty
        // DISPLAY is still reported.
        if (platform.empty() && !env("WAYLAND_DISPLAY").empty())
            return "";
        return "DISPLAY is not set";
    }
    if (!x_server_answers(display))
        return "the X display " + display + " does not answer";
    return "";
}

std::string missing_display(const std::vector<std::string>& args) {
    for (const std::string& arg : args)
        if (arg.rfind("-platform", 0) == 0 || arg.rfind("--platform", 0) == 0)
            return "";
    return missing_display();
}

std::string needs_display_message(const std::string& program, const std::string& why, const std::string& hint) {
    return program + " needs a graphical display, and none can be reached (" + why +
           ").\nStart it from a desktop session, or under a virtual display: xvfb-run -a " + program + "\n" +
           (hint.empty() ? "" : hint + "\n");
}

}  // namespace platform
