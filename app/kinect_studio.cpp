#include "app/kinect_studio.h"

#include "app/text_util.h"

namespace app {

std::string ruta_desde_comando(const std::string& command) {
    std::string path = drop_first_chars(command, 1);
    if (char_count(path) >= 6)
        path = drop_last_chars(path, 6);
    return path;
}

}  // namespace app
