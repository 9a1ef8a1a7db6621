// The simulated runtime's own exports (test control) and its hooks for the
// entry points every runtime shares.
#include <string>
#include <string_view>
#include <type_traits>

#include "nui/nui_api.h"
#include "runtimes/common/runtime_exports.h"
#include "runtimes/sim/sim_control.h"
#include "runtimes/sim/sim_runtime.h"

// C linkage keeps the names unmangled so that dlsym finds them, and the visibility keeps them
// exported even in a build that hides symbols by default.
#define SIM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The first call from any export constructs the runtime, which loads the configuration and starts
// the producer thread.
sim::Runtime& rt() { return sim::Runtime::instance(); }

// Building a string_view from a null pointer is undefined, so null becomes an empty text.
std::string_view text(const char* s) { return s ? std::string_view(s) : std::string_view(); }

// Moves the reference to the base type: release gives it up and adopt takes it over, so s no
// longer owns the sensor.
nuirt::Ref<nuirt::StreamSensor> shared(sim::Ref<sim::SimSensor> s) {
    return nuirt::Ref<nuirt::StreamSensor>::adopt(s.release());
}

// Holds no state: each hook forwards to the one Runtime, so shared entry points and test control
// act on the same sensors.
class SimHooks final : public nuirt::RuntimeHooks {
public:
    int attached_count() override { return rt().attached_count(); }
    nuirt::Ref<nuirt::StreamSensor> attached_sensor(int index) override { return shared(rt().attached_sensor(index)); }
    nuirt::Ref<nuirt::StreamSensor> attached_sensor(std::wstring_view id) override {
        return shared(rt().attached_sensor(id));
    }
    void set_status_callback(NuiStatusProc callback, void* user_data) override {
        rt().set_status_callback(callback, user_data);
    }
    const char* startup_error() override { return rt().startup_error(); }
};

}  // namespace

nuirt::RuntimeHooks& nuirt::runtime_hooks() {
    // Created on the first call, so it can be used whatever the order in which static objects of
    // other files are initialised.
    static SimHooks hooks;
    return hooks;
}

// Test control.

SIM_EXPORT HRESULT PosturionSimLoadConfig(const char* text_, const char* file_name) {
    return rt().load_config(text(text_), file_name ? text(file_name) : "control");
}

SIM_EXPORT HRESULT PosturionSimReloadConfig() { return rt().reload_from_environment(); }

SIM_EXPORT HRESULT PosturionSimPlug(const char* id, HRESULT status) { return rt().plug(text(id), status); }

SIM_EXPORT HRESULT PosturionSimUnplug(const char* id) { return rt().unplug(text(id)); }

SIM_EXPORT HRESULT PosturionSimSetStatus(const char* id, HRESULT status) { return rt().set_status(text(id), status); }

SIM_EXPORT void PosturionSimSetManualTime(int manual) { rt().set_manual_time(manual != 0); }

SIM_EXPORT HRESULT PosturionSimAdvance(std::int64_t ms) { return rt().advance(ms); }

SIM_EXPORT std::int64_t PosturionSimTimeMs() { return rt().time_ms(); }

SIM_EXPORT int PosturionSimAttachedCount() { return rt().attached_count(); }

SIM_EXPORT HRESULT PosturionSimSensorTilt(const char* id, LONG* tilt) {
    // Checked before the lookup: a null pointer gives E_POINTER even when the id is unknown too.
    if (!tilt)
        return E_POINTER;
    // The reference keeps the sensor alive after the runtime's lock is released, even if a new
    // configuration replaces it meanwhile.
    auto s = rt().sensor(text(id));
    if (!s)
        return E_INVALIDARG;
    *tilt = s->tilt();
    return S_OK;
}

SIM_EXPORT HRESULT PosturionSimSensorTracking(const char* id, int* enabled, DWORD* flags) {
    // Both results are required, and neither is written unless the sensor is found.
    if (!enabled || !flags)
        return E_POINTER;
    auto s = rt().sensor(text(id));
    if (!s)
        return E_INVALIDARG;
    *enabled = s->skeleton_enabled() ? 1 : 0;
    *flags = s->tracking_flags();
    return S_OK;
}

SIM_EXPORT const char* PosturionStudioLinkOpen(const char* path) {
    // Static because the caller gets a pointer into it; the text holds until the next call
    // replaces it.
    static std::string error;
    error = rt().open_studio_link(path ? path : "");
    // An empty text from the runtime means the link is open, which callers of this export see as
    // null.
    return error.empty() ? nullptr : error.c_str();
}

// The exports must keep the signatures that binding casts them to.
#define SIM_SAME_SIGNATURE(name) static_assert(std::is_same_v<decltype(&name), name##Fn>, #name)
SIM_SAME_SIGNATURE(PosturionSimLoadConfig);
SIM_SAME_SIGNATURE(PosturionSimReloadConfig);
SIM_SAME_SIGNATURE(PosturionSimPlug);
SIM_SAME_SIGNATURE(PosturionSimUnplug);
SIM_SAME_SIGNATURE(PosturionSimSetStatus);
SIM_SAME_SIGNATURE(PosturionSimSetManualTime);
SIM_SAME_SIGNATURE(PosturionSimAdvance);
SIM_SAME_SIGNATURE(PosturionSimTimeMs);
SIM_SAME_SIGNATURE(PosturionSimAttachedCount);
SIM_SAME_SIGNATURE(PosturionSimSensorTilt);
SIM_SAME_SIGNATURE(PosturionSimSensorTracking);
SIM_SAME_SIGNATURE(PosturionStudioLinkOpen);
