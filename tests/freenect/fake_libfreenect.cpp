// A stand-in for libfreenect that the freenect runtime loads in the hot-plug
// tests: a device list the test changes, frames while streams run, and a
// record of the LED and motor calls. Controlled through the fake_freenect_*
// exports of the same loaded library.
#include <libfreenect.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// C linkage keeps the plain names and default visibility exports them, so they can be looked up by
// name in the loaded library.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

// The library's header only declares these two structs, which leaves their contents to the fake.
struct _freenect_context {};
struct _freenect_device {
    std::string serial;
    void* user = nullptr;
    freenect_depth_cb depth_cb = nullptr;
    bool depth = false;
    freenect_raw_tilt_state tilt{};
};

namespace {

// Held wherever the device list, the open devices, the LEDs, the tilt records or the pump flag are
// read or changed.
std::mutex g_mutex;
// What the listing calls report. Taking a serial out does not close its device, which goes on
// streaming until the runtime closes it.
std::vector<std::string> g_present;
std::map<std::string, _freenect_device*> g_open;
std::map<std::string, int> g_led;
std::vector<std::pair<std::string, double>> g_tilts;  // serial, angle, in call order
// Runs parallel to g_tilts: both grow under one lock, so index k means the same move in each.
std::vector<long long> g_tilt_ms;
bool g_fail_pump = false;
_freenect_context g_context;
// The one frame every device sends, the same raw value in each pixel.
std::vector<std::uint16_t> g_raw(640 * 480, 700);

// The steady clock never jumps back, so the gap between two moves can be measured reliably.
long long now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// Control.
FAKE_EXPORT void fake_freenect_set_devices(const char* comma_separated) {
    std::lock_guard lock(g_mutex);
    g_present.clear();
    // Empty pieces are dropped: "A,,B" gives A and B, and an empty string unplugs everything.
    std::stringstream in(comma_separated);
    for (std::string id; std::getline(in, id, ',');)
        if (!id.empty())
            g_present.push_back(id);
}
FAKE_EXPORT void fake_freenect_fail_pump(int fail) {
    std::lock_guard lock(g_mutex);
    g_fail_pump = fail != 0;
}
FAKE_EXPORT int fake_freenect_led(const char* serial) {
    std::lock_guard lock(g_mutex);
    // -1 means that no LED call has come since the device was opened, as closing it erases the
    // entry.
    const auto it = g_led.find(serial);
    return it == g_led.end() ? -1 : it->second;
}
// The k-th motor move: its angle and when it came (ms on the steady clock); false when there is none.
FAKE_EXPORT int fake_freenect_tilt(int k, double* angle, long long* at_ms) {
    std::lock_guard lock(g_mutex);
    if (k < 0 || k >= static_cast<int>(g_tilts.size()))
        return 0;
    *angle = g_tilts[static_cast<std::size_t>(k)].second;
    *at_ms = g_tilt_ms[static_cast<std::size_t>(k)];
    return 1;
}

// The libfreenect calls the runtime makes.
FAKE_EXPORT int freenect_init(freenect_context** ctx, freenect_usb_context*) {
    *ctx = &g_context;
    return 0;
}
FAKE_EXPORT int freenect_shutdown(freenect_context*) { return 0; }
FAKE_EXPORT void freenect_set_log_level(freenect_context*, freenect_loglevel) {}
FAKE_EXPORT void freenect_select_subdevices(freenect_context*, freenect_device_flags) {}
FAKE_EXPORT int freenect_num_devices(freenect_context*) {
    std::lock_guard lock(g_mutex);
    return static_cast<int>(g_present.size());
}
FAKE_EXPORT int freenect_list_device_attributes(freenect_context*, freenect_device_attributes** list) {
    std::lock_guard lock(g_mutex);
    *list = nullptr;
    // Each node goes in front of the list, so walking backwards keeps the order: for A, B it adds
    // B, then A, and the list reads A, B.
    for (auto it = g_present.rbegin(); it != g_present.rend(); ++it)
        *list = new freenect_device_attributes{*list, strdup(it->c_str())};
    return static_cast<int>(g_present.size());
}
// Mirrors the listing call: serials came from strdup and go to free, nodes came from new and go to
// delete. The next pointer must be read before its node is deleted.
FAKE_EXPORT void freenect_free_device_attributes(freenect_device_attributes* list) {
    while (list) {
        freenect_device_attributes* next = list->next;
        free(const_cast<char*>(list->camera_serial));
        delete list;
        list = next;
    }
}
// Succeeds for any serial, listed or not. The device belongs to the caller until
// freenect_close_device deletes it.
FAKE_EXPORT int freenect_open_device_by_camera_serial(freenect_context*, freenect_device** dev, const char* serial) {
    std::lock_guard lock(g_mutex);
    auto* d = new _freenect_device;
    d->serial = serial;
    g_open[serial] = d;
    *dev = d;
    return 0;
}
// Opening by index fails, so a device can only be opened by its serial.
FAKE_EXPORT int freenect_open_device(freenect_context*, freenect_device**, int) { return -1; }
FAKE_EXPORT int freenect_close_device(freenect_device* dev) {
    std::lock_guard lock(g_mutex);
    g_open.erase(dev->serial);
    g_led.erase(dev->serial);
    delete dev;
    return 0;
}
FAKE_EXPORT void freenect_set_user(freenect_device* dev, void* user) { dev->user = user; }
FAKE_EXPORT void* freenect_get_user(freenect_device* dev) { return dev->user; }
// Ignores the given timeout and sleeps 33 ms, which paces the frames at about 30 a second. The
// sleep is outside the lock, so it does not hold up the control calls.
FAKE_EXPORT int freenect_process_events_timeout(freenect_context*, timeval*) {
    std::this_thread::sleep_for(std::chrono::milliseconds(33));
    // The devices are gathered under the lock but called after its release, because a callback
    // that called back into this library would otherwise deadlock on the mutex. They must stay
    // open until the callbacks return.
    std::vector<_freenect_device*> streaming;
    {
        std::lock_guard lock(g_mutex);
        if (g_fail_pump)
            return -1;
        for (auto& [serial, d] : g_open)
            if (d->depth && d->depth_cb)
                streaming.push_back(d);
    }
    for (_freenect_device* d : streaming)
        d->depth_cb(d, g_raw.data(), 0);
    return 0;
}
FAKE_EXPORT void freenect_set_depth_callback(freenect_device* dev, freenect_depth_cb cb) { dev->depth_cb = cb; }
FAKE_EXPORT void freenect_set_video_callback(freenect_device*, freenect_video_cb) {}
// The mode is empty, and the calls that set a mode ignore it and report success.
FAKE_EXPORT freenect_frame_mode freenect_find_depth_mode(freenect_resolution, freenect_depth_format) { return {}; }
FAKE_EXPORT freenect_frame_mode freenect_find_video_mode(freenect_resolution, freenect_video_format) { return {}; }
FAKE_EXPORT int freenect_set_depth_mode(freenect_device*, const freenect_frame_mode) { return 0; }
FAKE_EXPORT int freenect_set_video_mode(freenect_device*, const freenect_frame_mode) { return 0; }
// Only raises a flag; frames start with the next event call, provided a depth callback is set.
FAKE_EXPORT int freenect_start_depth(freenect_device* dev) {
    std::lock_guard lock(g_mutex);
    dev->depth = true;
    return 0;
}
FAKE_EXPORT int freenect_stop_depth(freenect_device* dev) {
    std::lock_guard lock(g_mutex);
    dev->depth = false;
    return 0;
}
FAKE_EXPORT int freenect_start_video(freenect_device*) { return 0; }
FAKE_EXPORT int freenect_stop_video(freenect_device*) { return 0; }
// Records the move and its time but turns nothing: the reported angle stays as it is.
FAKE_EXPORT int freenect_set_tilt_degs(freenect_device* dev, double angle) {
    std::lock_guard lock(g_mutex);
    g_tilts.emplace_back(dev->serial, angle);
    g_tilt_ms.push_back(now_ms());
    return 0;
}
// Must run before the tilt state is read, which holds 0 until then. The angle is 4 degrees
// whatever was requested.
FAKE_EXPORT int freenect_update_tilt_state(freenect_device* dev) {
    dev->tilt.tilt_angle = 8;  // 4 degrees, in half degrees
    return 0;
}
FAKE_EXPORT freenect_raw_tilt_state* freenect_get_tilt_state(freenect_device* dev) { return &dev->tilt; }
FAKE_EXPORT double freenect_get_tilt_degs(freenect_raw_tilt_state* state) { return state->tilt_angle / 2.0; }
FAKE_EXPORT int freenect_set_led(freenect_device* dev, freenect_led_options option) {
    std::lock_guard lock(g_mutex);
    g_led[dev->serial] = option;
    return 0;
}
