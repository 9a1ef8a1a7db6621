// Test control of the simulated runtime: extra exports of
// posturion_sim_runtime.so, and sim::SimControl, which finds them in a loaded
// runtime (RuntimeLibrary::handle()). Described in docs/sim-config.md.
#pragma once

#include <dlfcn.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "nui/nui_api.h"

extern "C" {
// Replaces every sensor with those of the configuration text, at once and
// without notifications; the runtime's time restarts at 0. E_INVALIDARG when
// the text does not parse (then there are no sensors, and
// PosturionRuntimeStartupError says why).
using PosturionSimLoadConfigFn = HRESULT (*)(const char* text, const char* file_name);
// Reads the configuration named by POSTURION_SIM again, as on first use.
using PosturionSimReloadConfigFn = HRESULT (*)();
// Plug, unplug or change the status of a sensor by its id. They take effect at
// once and return after the device-status callback has run on the runtime's
// thread. Plugging an unknown id adds a sensor; S_FALSE when nothing changes.
using PosturionSimPlugFn = HRESULT (*)(const char* id, HRESULT status);
using PosturionSimUnplugFn = HRESULT (*)(const char* id);
using PosturionSimSetStatusFn = HRESULT (*)(const char* id, HRESULT status);
// Manual time: the runtime's clock stands still until advance, which produces
// the frames and scheduled events due within ms on the producer thread and
// returns once they are delivered.
using PosturionSimSetManualTimeFn = void (*)(int manual);
using PosturionSimAdvanceFn = HRESULT (*)(std::int64_t ms);
using PosturionSimTimeMsFn = std::int64_t (*)();
using PosturionSimAttachedCountFn = int (*)();
// Queries of a sensor by id; E_INVALIDARG for an unknown id.
using PosturionSimSensorTiltFn = HRESULT (*)(const char* id, LONG* tilt);
using PosturionSimSensorTrackingFn = HRESULT (*)(const char* id, int* enabled, DWORD* flags);
// Offers the studio link (docs/studio-protocol.md) at the socket path; null
// when it listens, else why not. A runtime without the link lacks the export.
using PosturionStudioLinkOpenFn = const char* (*)(const char* path);
inline constexpr const char* kStudioLinkOpenExport = "PosturionStudioLinkOpen";
}

namespace sim {

class SimControl {
public:
    explicit SimControl(void* runtime_handle) {
        resolve(runtime_handle, "PosturionSimLoadConfig", load_);
        resolve(runtime_handle, "PosturionSimReloadConfig", reload_);
        resolve(runtime_handle, "PosturionSimPlug", plug_);
        resolve(runtime_handle, "PosturionSimUnplug", unplug_);
        resolve(runtime_handle, "PosturionSimSetStatus", set_status_);
        resolve(runtime_handle, "PosturionSimSetManualTime", manual_);
        resolve(runtime_handle, "PosturionSimAdvance", advance_);
        resolve(runtime_handle, "PosturionSimTimeMs", time_);
        resolve(runtime_handle, "PosturionSimAttachedCount", count_);
        resolve(runtime_handle, "PosturionSimSensorTilt", tilt_);
        resolve(runtime_handle, "PosturionSimSensorTracking", tracking_);
        resolve(runtime_handle, kRuntimeStartupErrorExport, error_);
    }

    // False when the handle is not the simulated runtime.
    bool ok() const { return ok_; }

    // The configuration error ("Simulated sensor configuration FILE:LINE: ..."),
    // or "" when it loaded.
    std::string load_config(std::string_view text, std::string_view file_name = "test.sim") const {
        load_(std::string(text).c_str(), std::string(file_name).c_str());
        return startup_error();
    }
    std::string reload_config() const {
        reload_();
        return startup_error();
    }
    std::string startup_error() const {
        const char* e = error_();
        return e ? e : "";
    }
    HRESULT plug(std::string_view id, HRESULT status = S_OK) const { return plug_(std::string(id).c_str(), status); }
    HRESULT unplug(std::string_view id) const { return unplug_(std::string(id).c_str()); }
    HRESULT set_status(std::string_view id, HRESULT status) const {
        return set_status_(std::string(id).c_str(), status);
    }
    void set_manual_time(bool manual) const { manual_(manual ? 1 : 0); }
    HRESULT advance(std::int64_t ms) const { return advance_(ms); }
    std::int64_t time_ms() const { return time_(); }
    int attached_count() const { return count_(); }
    // The sensor's tilt, or a value outside -27..27 for an unknown id.
    LONG tilt(std::string_view id) const {
        LONG t = NUI_CAMERA_ELEVATION_MAXIMUM + 1;
        tilt_(std::string(id).c_str(), &t);
        return t;
    }
    bool skeleton_enabled(std::string_view id) const {
        int enabled = 0;
        DWORD flags = 0;
        tracking_(std::string(id).c_str(), &enabled, &flags);
        return enabled != 0;
    }
    DWORD tracking_flags(std::string_view id) const {
        int enabled = 0;
        DWORD flags = 0;
        tracking_(std::string(id).c_str(), &enabled, &flags);
        return flags;
    }

private:
    template <class Fn>
    void resolve(void* handle, const char* name, Fn& fn) {
        fn = handle ? reinterpret_cast<Fn>(dlsym(handle, name)) : nullptr;
        if (!fn) {
            ok_ = false;
            fn = Missing<Fn>::value;
        }
    }

    // Stand-ins for missing exports, so that a failed resolve cannot crash.
    template <class Fn>
    struct Missing;
    template <class R, class... A>
    struct Missing<R (*)(A...)> {
        static R none(A...) {
            if constexpr (std::is_same_v<R, HRESULT>)
                return E_NOTIMPL;
            else if constexpr (!std::is_void_v<R>)
                return R{};
        }
        static constexpr R (*value)(A...) = none;
    };

    bool ok_ = true;
    PosturionSimLoadConfigFn load_ = nullptr;
    PosturionSimReloadConfigFn reload_ = nullptr;
    PosturionSimPlugFn plug_ = nullptr;
    PosturionSimUnplugFn unplug_ = nullptr;
    PosturionSimSetStatusFn set_status_ = nullptr;
    PosturionSimSetManualTimeFn manual_ = nullptr;
    PosturionSimAdvanceFn advance_ = nullptr;
    PosturionSimTimeMsFn time_ = nullptr;
    PosturionSimAttachedCountFn count_ = nullptr;
    PosturionSimSensorTiltFn tilt_ = nullptr;
    PosturionSimSensorTrackingFn tracking_ = nullptr;
    PosturionRuntimeStartupErrorFn error_ = nullptr;
};

}  // namespace sim
