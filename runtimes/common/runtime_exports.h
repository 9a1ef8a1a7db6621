// The flat entry points every runtime module exports the same way. The module
// compiles runtime_exports.cpp and defines runtime_hooks() for its runtime;
// the flat sensor calls act on the sensor at runtime index 0.
#pragma once

#include <string_view>

#include "nui/nui_api.h"
#include "runtimes/common/stream_sensor.h"

namespace nuirt {

class RuntimeHooks {
public:
    virtual int attached_count() = 0;
    virtual Ref<StreamSensor> attached_sensor(int index) = 0;
    virtual Ref<StreamSensor> attached_sensor(std::wstring_view id) = 0;
    virtual void set_status_callback(NuiStatusProc callback, void* user_data) = 0;
    // Null or "" when the runtime started as configured.
    virtual const char* startup_error() = 0;
    // What the application should tell its user once about this runtime (for
    // example that it gives no skeletons); null or "" for nothing.
    virtual const char* notice() { return nullptr; }

protected:
    ~RuntimeHooks() = default;
};

RuntimeHooks& runtime_hooks();

}  // namespace nuirt
