/*
 * Opens libfreenect at run time and fills a table of function pointers from it, so the program
 * needs no link-time dependency on the library. The required entry points are resolved first and
 * decide whether loading succeeds; the pair that lists serials may stay null, and callers ask
 * lists_serials() before using it. After a failure handle is null and error holds the reason.
 */
#include "runtimes/freenect/freenect_library.h"

#include <dlfcn.h>

#include <cstdlib>

namespace fnrt {
namespace {

// Looks up one symbol and casts it to the field's own type. Only the first missing name is written
// to error, so later failures don't overwrite it.
template <class Fn>
bool resolve(void* handle, const char* name, Fn& out, std::string& error) {
    out = reinterpret_cast<Fn>(dlsym(handle, name));
    if (!out && error.empty())
        error = std::string("libfreenect lacks ") + name;
    return out != nullptr;
}

}  // namespace

bool FreenectLibrary::load(std::string& error) {
    const char* path = std::getenv("POSTURION_FREENECT_LIBRARY");
    if (!path || !*path)
        path = "libfreenect.so.0.5";
    handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        error = why ? why : path;
        return false;
    }
    error.clear();
    bool ok = true;
// resolve stands left of && so that it runs even when ok is already false; the other way round,
// the first missing symbol would skip the remaining lookups.
#define FNRT_RESOLVE(field, name) ok = resolve(handle, #name, field, error) && ok
    FNRT_RESOLVE(init, freenect_init);
    FNRT_RESOLVE(shutdown, freenect_shutdown);
    FNRT_RESOLVE(set_log_level, freenect_set_log_level);
    FNRT_RESOLVE(select_subdevices, freenect_select_subdevices);
    FNRT_RESOLVE(num_devices, freenect_num_devices);
    FNRT_RESOLVE(open_device, freenect_open_device);
    FNRT_RESOLVE(open_device_by_camera_serial, freenect_open_device_by_camera_serial);
    FNRT_RESOLVE(close_device, freenect_close_device);
    FNRT_RESOLVE(set_user, freenect_set_user);
    FNRT_RESOLVE(get_user, freenect_get_user);
    FNRT_RESOLVE(process_events_timeout, freenect_process_events_timeout);
    FNRT_RESOLVE(set_depth_callback, freenect_set_depth_callback);
    FNRT_RESOLVE(set_video_callback, freenect_set_video_callback);
    FNRT_RESOLVE(find_depth_mode, freenect_find_depth_mode);
    FNRT_RESOLVE(find_video_mode, freenect_find_video_mode);
    FNRT_RESOLVE(set_depth_mode, freenect_set_depth_mode);
    FNRT_RESOLVE(set_video_mode, freenect_set_video_mode);
    FNRT_RESOLVE(start_depth, freenect_start_depth);
    FNRT_RESOLVE(start_video, freenect_start_video);
    FNRT_RESOLVE(stop_depth, freenect_stop_depth);
    FNRT_RESOLVE(stop_video, freenect_stop_video);
    FNRT_RESOLVE(set_tilt_degs, freenect_set_tilt_degs);
    FNRT_RESOLVE(update_tilt_state, freenect_update_tilt_state);
    FNRT_RESOLVE(get_tilt_state, freenect_get_tilt_state);
    FNRT_RESOLVE(get_tilt_degs, freenect_get_tilt_degs);
    FNRT_RESOLVE(set_led, freenect_set_led);
#undef FNRT_RESOLVE
    // The replay library has no serial listing; devices are then known by index.
    list_device_attributes =
        reinterpret_cast<decltype(list_device_attributes)>(dlsym(handle, "freenect_list_device_attributes"));
    free_device_attributes =
        reinterpret_cast<decltype(free_device_attributes)>(dlsym(handle, "freenect_free_device_attributes"));
    // Clearing handle makes loaded() false, which present_devices tests before it calls through
    // any pointer.
    if (!ok) {
        dlclose(handle);
        handle = nullptr;
    }
    return ok;
}

}  // namespace fnrt
