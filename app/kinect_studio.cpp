/*
 * Strips the quoting from a registered command: "a.exe" "%1" gives a.exe, as the tail from the
 * path's closing quote on is six characters.
 */
#include "app/kinect_studio.h"

#include "app/text_util.h"

namespace app {

std::string path_from_command(const std::string& command) {
    std::string path = drop_first_chars(command, 1);
    if (char_count(path) >= 6)
        path = drop_last_chars(path, 6);
    return path;
}

}  // namespace app
