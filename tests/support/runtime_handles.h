// A sensor created through a runtime's exports and an event handle, each
// released when the test is done with it.
#pragma once

#include "nui/runtime_binding.h"
#include "platform/event.h"

namespace test_support {

class ScopedSensor {
public:
    ScopedSensor() = default;
    ScopedSensor(const nui::NuiRuntime& api, int index) { result = api.NuiCreateSensorByIndex(index, &p); }
    ScopedSensor(const ScopedSensor&) = delete;
    ScopedSensor& operator=(const ScopedSensor&) = delete;
    ~ScopedSensor() {
        if (p)
            p->Release();
    }
    INuiSensor* operator->() const { return p; }
    INuiSensor* p = nullptr;
    HRESULT result = E_FAIL;
};

// A manual-reset event, as the runtime's streams take them.
class ScopedEvent {
public:
    ScopedEvent() : h(platform::create_event(true, false)) {}
    ~ScopedEvent() { platform::close_event(h); }
    ScopedEvent(const ScopedEvent&) = delete;
    ScopedEvent& operator=(const ScopedEvent&) = delete;
    bool signalled() const { return platform::wait_for_event(h, 0) == platform::kWaitObject0; }
    platform::EventHandle h;
};

}  // namespace test_support
