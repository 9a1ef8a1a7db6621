// The freenect runtime behind the exports: one thread that owns libfreenect.
// It polls the device list about once a second (libfreenect has no plug
// notification), opens and closes devices, starts and stops their streams as
// the application opens them, moves the tilt motor, sets the LED, pumps
// libfreenect's events (whose frame callbacks feed the sensors) and calls the
// device-status callback. A failing pump counts as the removal of every
// device. Nothing else calls libfreenect, which is not thread-safe.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "runtimes/common/runtime_exports.h"
#include "runtimes/freenect/device_policy.h"
#include "runtimes/freenect/freenect_library.h"
#include "runtimes/freenect/freenect_sensor.h"

namespace fnrt {

class Runtime final : public nuirt::RuntimeHooks {
public:
    static Runtime& instance();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;
    ~Runtime();

    int attached_count() override;
    nuirt::Ref<nuirt::StreamSensor> attached_sensor(int index) override;
    nuirt::Ref<nuirt::StreamSensor> attached_sensor(std::wstring_view id) override;
    void set_status_callback(NuiStatusProc callback, void* user_data) override;
    const char* startup_error() override { return nullptr; }
    const char* notice() override;

private:
    struct Note {
        HRESULT status;
        std::wstring instance_name;
        std::wstring device_name;
    };

    Runtime();
    void run();
    // Runtime thread (or the constructor, before the thread starts).
    void poll(bool notify);
    std::vector<std::string> present_devices();
    void add(const std::string& id, bool notify);
    void remove(const std::string& id, bool notify);
    void close_device(FreenectSensor& sensor);
    void drive(FreenectSensor& sensor, std::int64_t now_ms);
    void deliver_notes();
    void reindex();

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::vector<nuirt::Ref<FreenectSensor>> sensors_;  // attached, in runtime index order
    NuiStatusProc callback_ = nullptr;
    void* callback_data_ = nullptr;
    std::deque<Note> notes_;

    // Runtime thread only.
    FreenectLibrary lib_;
    freenect_context* context_ = nullptr;
    PlugWatch watch_;
    std::int64_t next_poll_ms_ = 0;

    std::thread thread_;
};

}  // namespace fnrt
