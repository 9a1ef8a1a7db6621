// libfreenect, opened at run time: without it (not installed) the runtime
// still loads and finds no sensor, and a library that lacks the optional
// serial listing (libfreenect's replay library) still works.
#pragma once

#include <libfreenect.h>

#include <string>

namespace fnrt {

struct FreenectLibrary {
    // Opens the library: POSTURION_FREENECT_LIBRARY when set, else
    // libfreenect.so.0.5 found the usual way (LD_LIBRARY_PATH included).
    bool load(std::string& error);
    bool loaded() const { return handle != nullptr; }
    bool lists_serials() const { return list_device_attributes && free_device_attributes; }

    void* handle = nullptr;
    decltype(&freenect_init) init = nullptr;
    decltype(&freenect_shutdown) shutdown = nullptr;
    decltype(&freenect_set_log_level) set_log_level = nullptr;
    decltype(&freenect_select_subdevices) select_subdevices = nullptr;
    decltype(&freenect_num_devices) num_devices = nullptr;
    decltype(&freenect_list_device_attributes) list_device_attributes = nullptr;  // optional
    decltype(&freenect_free_device_attributes) free_device_attributes = nullptr;  // optional
    decltype(&freenect_open_device) open_device = nullptr;
    decltype(&freenect_open_device_by_camera_serial) open_device_by_camera_serial = nullptr;
    decltype(&freenect_close_device) close_device = nullptr;
    decltype(&freenect_set_user) set_user = nullptr;
    decltype(&freenect_get_user) get_user = nullptr;
    decltype(&freenect_process_events_timeout) process_events_timeout = nullptr;
    decltype(&freenect_set_depth_callback) set_depth_callback = nullptr;
    decltype(&freenect_set_video_callback) set_video_callback = nullptr;
    decltype(&freenect_find_depth_mode) find_depth_mode = nullptr;
    decltype(&freenect_find_video_mode) find_video_mode = nullptr;
    decltype(&freenect_set_depth_mode) set_depth_mode = nullptr;
    decltype(&freenect_set_video_mode) set_video_mode = nullptr;
    decltype(&freenect_start_depth) start_depth = nullptr;
    decltype(&freenect_start_video) start_video = nullptr;
    decltype(&freenect_stop_depth) stop_depth = nullptr;
    decltype(&freenect_stop_video) stop_video = nullptr;
    decltype(&freenect_set_tilt_degs) set_tilt_degs = nullptr;
    decltype(&freenect_update_tilt_state) update_tilt_state = nullptr;
    decltype(&freenect_get_tilt_state) get_tilt_state = nullptr;
    decltype(&freenect_get_tilt_degs) get_tilt_degs = nullptr;
    decltype(&freenect_set_led) set_led = nullptr;
};

}  // namespace fnrt
