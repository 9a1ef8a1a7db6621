// The freenect runtime's thread over a fake libfreenect whose device list the
// test changes: plug-in and removal through the poll, serials as ids, a
// failing pump, the LED and the tilt motor's pace.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <libfreenect.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "nui/runtime_binding.h"
#include "platform/event.h"

namespace {

using Report = std::pair<HRESULT, std::wstring>;

// What the device-status callback saw.
struct StatusLog {
    // Guards the reports, since the runtime may call record on its own thread while the test waits
    // in wait_for.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Report> reports;

    // Static, so that it can be passed as a plain callback; the log it writes to comes back
    // through self, as registered.
    static void record(HRESULT status, const wchar_t*, const wchar_t* device, void* self) {
        auto* log = static_cast<StatusLog*>(self);
        std::lock_guard lock(log->mutex);
        // A null device becomes empty text, because a std::wstring must not be built from a null
        // pointer.
        log->reports.emplace_back(status, device ? device : L"");
        log->changed.notify_all();
    }
    // Waits for the report after the first `seen`; a poll comes about once a second.
    std::vector<Report> wait_for(std::size_t count) {
        // The count is the total since the log was made, not the number of new reports, so
        // successive waits ask for 1, 2, 3 and 4. After four seconds it returns whatever has
        // arrived, and the caller's comparison shows what is missing.
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(4), [&] { return reports.size() >= count; });
        return reports;
    }
};

class Fake {
public:
    // Opening a library twice by the same path yields the same loaded object, so what the test
    // sets through this handle is what the runtime sees.
    explicit Fake(const std::string& path) : handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {}
    bool ok() const { return handle_ != nullptr; }
    void set_devices(const char* list) const { fn<void (*)(const char*)>("fake_freenect_set_devices")(list); }
    void fail_pump(bool fail) const { fn<void (*)(int)>("fake_freenect_fail_pump")(fail ? 1 : 0); }
    int led(const char* serial) const { return fn<int (*)(const char*)>("fake_freenect_led")(serial); }
    std::vector<std::pair<double, long long>> tilts() const {
        std::vector<std::pair<double, long long>> out;
        double angle = 0;
        long long at = 0;
        // Asks for move 0, 1, 2 and so on until the fake answers 0, which means there is no such
        // move.
        for (int k = 0; fn<int (*)(int, double*, long long*)>("fake_freenect_tilt")(k, &angle, &at); ++k)
            out.emplace_back(angle, at);
        return out;
    }

private:
    template <class F>
    F fn(const char* name) const {
        // The compiler cannot check F against the library: the type given by each caller must
        // match the fake's function exactly.
        return reinterpret_cast<F>(dlsym(handle_, name));
    }
    void* handle_;
};

std::string bin_dir() {
    const char* dir = std::getenv("POSTURION_BIN_DIR");
    return dir ? std::string(dir) : std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/../bin";
}

template <class Pred>
bool eventually(Pred pred) {
    // The condition is tried before the deadline is looked at, so it is tested at least once; a
    // steady clock keeps clock changes out of the wait.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > give_up)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

TEST(FreenectHotPlug, ThePollFollowsTheDeviceListAndAFailingPumpIsARemoval) {
    // Set before the runtime is loaded, so that it starts over the fake and its first device list.
    setenv("POSTURION_FREENECT_LIBRARY", FAKE_FREENECT_LIBRARY, 1);
    const Fake fake(FAKE_FREENECT_LIBRARY);
    ASSERT_TRUE(fake.ok()) << dlerror();
    fake.set_devices("A0000001");
    nui::RuntimeLibrary lib;  // stays loaded: the library is never closed
    ASSERT_TRUE(lib.carga_runtime(bin_dir() + "/posturion_freenect_runtime.so").ok);
    const nui::NuiRuntime& api = lib.api();
    StatusLog log;
    api.NuiSetDeviceStatusCallback(&StatusLog::record, &log);
    auto count = [&] {
        // Starts at -1 so that a call that writes nothing cannot pass for a count of zero.
        int n = -1;
        api.NuiGetSensorCount(&n);
        return n;
    };
    auto id_at = [&](int index) {
        INuiSensor* s = nullptr;
        if (api.NuiCreateSensorByIndex(index, &s) != S_OK)
            return std::wstring();
        // The id is copied while the sensor is still held, since Release may end the life of the
        // text it points to.
        std::wstring id = s->NuiUniqueId();
        EXPECT_EQ(s->NuiInstanceIndex(), index);
        s->Release();
        return id;
    };

    // Present at start: no notification, the serial is the id.
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(id_at(0), L"A0000001");

    // The newcomer is listed first on purpose: A0000001 must keep index 0 whatever the order of
    // the list.
    fake.set_devices("B0000002,A0000001");
    EXPECT_EQ(log.wait_for(1), (std::vector<Report>{{S_OK, L"B0000002"}}));
    EXPECT_EQ(count(), 2);
    EXPECT_EQ(id_at(1), L"B0000002") << "a newcomer comes after the sensors already there";

    fake.set_devices("B0000002");
    EXPECT_EQ(log.wait_for(2).back(), (Report{E_NUI_NOTCONNECTED, L"A0000001"}));
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(id_at(0), L"B0000002");

    // This reference is kept through the removal below, so that the lost sensor can still be asked
    // for its status.
    INuiSensor* b = nullptr;
    ASSERT_EQ(api.NuiCreateSensorByIndex(0, &b), S_OK);
    LONG angle = 0;
    ASSERT_EQ(b->NuiCameraElevationGetAngle(&angle), S_OK);
    EXPECT_EQ(angle, 4) << "the motor's own reading before any move";
    EXPECT_TRUE(eventually([&] { return fake.led("B0000002") == LED_BLINK_GREEN; })) << "waiting: blinking green";

    // Two tilts at once: the second waits a second.
    EXPECT_EQ(b->NuiCameraElevationSetAngle(10), S_OK);
    EXPECT_EQ(b->NuiCameraElevationSetAngle(35), S_OK);
    ASSERT_EQ(b->NuiCameraElevationGetAngle(&angle), S_OK);
    // The request of 35 is cut to 27, and the angle read back is the one asked for, without
    // waiting for the motor.
    EXPECT_EQ(angle, 27);
    ASSERT_TRUE(eventually([&] { return fake.tilts().size() >= 1; }));
    // The request for 10 was overtaken, so 27 is the first move the fake records.
    EXPECT_EQ(fake.tilts()[0].first, 27.0) << "the newest request when the motor is free";
    EXPECT_EQ(b->NuiCameraElevationSetAngle(-3), S_OK);
    ASSERT_TRUE(eventually([&] { return fake.tilts().size() >= 2; }));
    const auto tilts = fake.tilts();
    EXPECT_EQ(tilts[1].first, -3.0);
    // The times are in milliseconds; 990 leaves ten for timing slack.
    EXPECT_GE(tilts[1].second - tilts[0].second, 990) << "at most one move a second";

    ASSERT_EQ(b->NuiInitialize(NUI_INITIALIZE_FLAG_USES_DEPTH_AND_PLAYER_INDEX), S_OK);
    const platform::EventHandle ready = platform::create_event(true, false);
    HANDLE depth = nullptr;
    ASSERT_EQ(
        b->NuiImageStreamOpen(NUI_IMAGE_TYPE_DEPTH_AND_PLAYER_INDEX, NUI_IMAGE_RESOLUTION_640x480, 0, 2, ready, &depth),
        S_OK);
    EXPECT_EQ(platform::wait_for_event(ready, 3000), platform::kWaitObject0);
    EXPECT_EQ(fake.led("B0000002"), LED_GREEN) << "streaming: green";

    // A failing pump removes the sensor, and a later poll that still lists it does not bring it back.
    fake.fail_pump(true);
    EXPECT_EQ(log.wait_for(3).back(), (Report{E_NUI_NOTCONNECTED, L"B0000002"}));
    EXPECT_EQ(count(), 0);
    EXPECT_EQ(b->NuiStatus(), E_NUI_NOTCONNECTED);
    EXPECT_EQ(fake.led("B0000002"), -1) << "closed";
    fake.fail_pump(false);
    // Longer than the poll's interval of about a second, so that at least one poll runs with B
    // still listed.
    std::this_thread::sleep_for(std::chrono::milliseconds(1300));
    EXPECT_EQ(count(), 0);

    // Unplugged and plugged in again, it comes back.
    fake.set_devices("");
    // A poll must see the list without B before B returns, or there would be no unplugging to
    // notice.
    std::this_thread::sleep_for(std::chrono::milliseconds(1300));
    fake.set_devices("B0000002");
    EXPECT_EQ(log.wait_for(4).back(), (Report{S_OK, L"B0000002"}));
    EXPECT_EQ(count(), 1);

    b->Release();
    platform::close_event(ready);
    // The callback is cleared while log, a local of this test, still exists.
    api.NuiSetDeviceStatusCallback(nullptr, nullptr);
}

}  // namespace
