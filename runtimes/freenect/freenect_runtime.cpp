/*
 * Keeps the list of attached sensors in step with the devices libfreenect reports and runs their
 * streams from one loop. The constructor loads the library, polls once and then starts the thread.
 * Each pass of run() polls when due, hands queued notes to the status callback, starts or stops
 * streams to match what the application has open, and then pumps events or sleeps. add() and
 * remove() change the list and queue the notes. The sensor list, notes, callback and stop flag are
 * shared with application threads under mutex_, while the calls into libfreenect are made with
 * that lock released.
 */
#include "runtimes/freenect/freenect_runtime.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include "bodytrack/part_forest.h"
#include "platform/clock.h"

namespace fnrt {
namespace {

// Sleep of the idle loop and time limit of one pump, so that streams the
// application opens start within a frame or two.
constexpr std::int64_t kStepMs = 30;
// A pump interrupted by a signal has not failed.
constexpr int kInterrupted = -10;

std::int64_t now_ms() { return platform::Clock::instance().monotonic_ms(); }

// add() stores the sensor as the device's user pointer and close_device() clears it, so the
// callbacks check for null and drop a frame that has no sensor to go to.
FreenectSensor* sensor_of(FreenectLibrary& lib, freenect_device* device) {
    return static_cast<FreenectSensor*>(lib.get_user(device));
}

FreenectLibrary* g_lib = nullptr;  // for the frame callbacks; set before any device opens

void depth_callback(freenect_device* device, void* data, std::uint32_t) {
    if (FreenectSensor* s = sensor_of(*g_lib, device))
        s->on_depth(data, now_ms());
}

void video_callback(freenect_device* device, void* data, std::uint32_t) {
    if (FreenectSensor* s = sensor_of(*g_lib, device))
        s->on_video(static_cast<const std::uint8_t*>(data), now_ms());
}

// Index 0 gives "KINECT-1". add() builds the same string again to get from an id back to a device
// index, so listing and opening must both use this function.
std::string index_id(int index) { return "KINECT-" + std::to_string(index + 1); }

}  // namespace

Runtime& Runtime::instance() {
    // Destroyed at exit, which stops the thread and closes the devices.
    static Runtime runtime;
    return runtime;
}

Runtime::Runtime() {
    std::string error;
    // A failed load is not fatal: present_devices() then returns an empty list at each poll and
    // the runtime carries on with no sensors.
    if (!lib_.load(error))
        std::fprintf(stderr, "posturion freenect runtime: no libfreenect (%s); no sensor will be found\n",
                     error.c_str());
    g_lib = &lib_;
    // The sensors present at start are there without a notification, as with
    // every runtime.
    poll(false);
    // Started last, because the constructor's own poll uses members that belong to the runtime
    // thread and take no lock.
    thread_ = std::thread([this] { run(); });
}

Runtime::~Runtime() {
    // fakenect ends the process from inside the pump when its dump goes away:
    // the exit then runs here, on the runtime's own thread.
    if (std::this_thread::get_id() == thread_.get_id()) {
        // A thread cannot join itself, and destroying a std::thread that is still joinable ends
        // the program, so it is detached and the rest of the cleanup is skipped.
        thread_.detach();
        return;
    }
    {
        // Set under the lock so that the idle wait in run() cannot check the flag, miss the change
        // and then sleep through the notification.
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
    std::vector<nuirt::Ref<FreenectSensor>> sensors;
    {
        std::lock_guard lock(mutex_);
        // Emptying the list under the lock makes attached_count() report 0 from here on; the
        // slower closing then runs without blocking callers.
        sensors.swap(sensors_);
    }
    for (auto& s : sensors) {
        s->detach();
        close_device(*s.get());
    }
    // Comes after the devices are closed, since they belong to the context. It is null if the
    // library did not load or init kept failing.
    if (context_)
        lib_.shutdown(context_);
}

int Runtime::attached_count() {
    std::lock_guard lock(mutex_);
    return static_cast<int>(sensors_.size());
}

nuirt::Ref<nuirt::StreamSensor> Runtime::attached_sensor(int index) {
    std::lock_guard lock(mutex_);
    if (index < 0 || index >= static_cast<int>(sensors_.size()))
        return {};
    // Built while the lock is held, so the list still has its own reference to the sensor when the
    // new one is made.
    return nuirt::Ref<nuirt::StreamSensor>(sensors_[static_cast<std::size_t>(index)].get());
}

nuirt::Ref<nuirt::StreamSensor> Runtime::attached_sensor(std::wstring_view id) {
    std::lock_guard lock(mutex_);
    for (auto& s : sensors_)
        if (s->wide_id() == id)
            return nuirt::Ref<nuirt::StreamSensor>(s.get());
    return {};
}

void Runtime::set_status_callback(NuiStatusProc callback, void* user_data) {
    // Callback and data change together under the lock, so deliver_notes() cannot pair a new
    // callback with old data.
    std::lock_guard lock(mutex_);
    callback_ = callback;
    callback_data_ = user_data;
}

const char* Runtime::notice() {
    // Built once, on the first call, and kept until exit, so the returned pointer stays valid and
    // later calls give the same text.
    static const std::string text = [] {
        std::string t =
            "Skeletons come from Posturion's own depth tracker: it needs the person in view, 0.8 to 4 m from the "
            "sensor (0.4 to 3 m in near range), before a still background; with nobody in view or out of that range "
            "it gives no skeleton.";
        // Installed beside this runtime; without it the tracker still works.
        const bodytrack::InstalledForest& forest = bodytrack::installed_part_forest();
        if (forest.forest == nullptr)
            t += " Its body-part model cannot be used (" + forest.error +
                 "), so it tracks without it and finds a quickly moved arm less surely.";
        return t;
    }();
    return text.c_str();
}

std::vector<std::string> Runtime::present_devices() {
    std::vector<std::string> ids;
    if (!lib_.loaded())
        return ids;
    if (!context_) {
        // A failed init leaves context_ null, so the next poll tries again.
        if (lib_.init(&context_, nullptr) < 0) {
            context_ = nullptr;
            return ids;
        }
        lib_.set_log_level(context_, FREENECT_LOG_FATAL);
        // Has to be chosen before a device is opened, as it decides which parts of the device
        // libfreenect claims.
        lib_.select_subdevices(context_,
                               static_cast<freenect_device_flags>(FREENECT_DEVICE_MOTOR | FREENECT_DEVICE_CAMERA));
    }
    if (lib_.lists_serials()) {
        freenect_device_attributes* list = nullptr;
        // A null serial becomes an empty string, because std::string cannot be built from a null
        // pointer. The ids are copies, so they outlive the list freed below.
        if (lib_.list_device_attributes(context_, &list) >= 0)
            for (freenect_device_attributes* a = list; a; a = a->next)
                ids.push_back(a->camera_serial ? a->camera_serial : "");
        lib_.free_device_attributes(list);
        return ids;
    }
    const int count = lib_.num_devices(context_);
    for (int i = 0; i < count; ++i)
        ids.push_back(index_id(i));
    return ids;
}

void Runtime::poll(bool notify) {
    next_poll_ms_ = now_ms() + kPollIntervalMs;
    const std::vector<std::string> present = present_devices();
    for (const PlugChange& change : watch_.update(present)) {
        if (change.added)
            add(change.id, notify);
        else
            remove(change.id, notify);
    }
}

void Runtime::add(const std::string& id, bool notify) {
    freenect_device* device = nullptr;
    int opened = -1;
    if (lib_.lists_serials()) {
        // The id is the camera serial here and a name made from the index otherwise; the choice
        // must match the one in present_devices().
        opened = lib_.open_device_by_camera_serial(context_, &device, id.c_str());
    } else {
        // "KINECT-2" matches at i = 1. If the list has shrunk since it was read, nothing matches,
        // opened stays -1 and the device is skipped.
        for (int i = 0; opened < 0 && i < lib_.num_devices(context_); ++i)
            if (index_id(i) == id)
                opened = lib_.open_device(context_, &device, i);
    }
    if (opened < 0 || !device)
        return;  // listed but not ours (in use, no permission): skipped, as if absent
    // Stays 0 if the motor's state cannot be read. Otherwise the angle is rounded and clamped
    // below, so 31 would be kept as 27.
    LONG tilt = 0;
    if (lib_.update_tilt_state(device) >= 0)
        if (freenect_raw_tilt_state* state = lib_.get_tilt_state(device))
            tilt = static_cast<LONG>(std::lround(lib_.get_tilt_degs(state)));
    nuirt::Ref<FreenectSensor> sensor =
        nuirt::Ref<FreenectSensor>::adopt(new FreenectSensor(id, std::clamp(tilt, -27, 27), now_ms()));
    sensor->device = device;
    // The device gets a bare pointer; the reference in sensors_ keeps the sensor alive until
    // close_device() clears it. It is set before the callbacks that read it.
    lib_.set_user(device, sensor.get());
    lib_.set_depth_callback(device, &depth_callback);
    lib_.set_video_callback(device, &video_callback);
    // Picks the 640 x 480 formats that on_video() and on_depth() expect. Nothing streams yet:
    // drive() starts a stream once it is wanted.
    lib_.set_video_mode(device, lib_.find_video_mode(FREENECT_RESOLUTION_MEDIUM, FREENECT_VIDEO_RGB));
    lib_.set_depth_mode(device, lib_.find_depth_mode(FREENECT_RESOLUTION_MEDIUM, FREENECT_DEPTH_11BIT));
    // Locked only now, so that opening a device does not hold up application calls.
    std::lock_guard lock(mutex_);
    sensors_.push_back(sensor);
    reindex();
    if (notify)
        notes_.push_back({S_OK, sensor->NuiDeviceConnectionId(), sensor->wide_id()});
}

void Runtime::remove(const std::string& id, bool notify) {
    nuirt::Ref<FreenectSensor> sensor;
    {
        std::lock_guard lock(mutex_);
        auto it = std::find_if(sensors_.begin(), sensors_.end(),
                               [&](const nuirt::Ref<FreenectSensor>& s) { return s->id() == id; });
        if (it == sensors_.end())
            return;
        // This reference keeps the sensor alive after it leaves the list, for the detaching and
        // closing done below without the lock.
        sensor = *it;
        sensors_.erase(it);
        reindex();
        if (notify)
            notes_.push_back({E_NUI_NOTCONNECTED, sensor->NuiDeviceConnectionId(), sensor->wide_id()});
    }
    sensor->detach();
    // The application may still hold the sensor; -1 tells it apart from those in the list, whose
    // indices start at 0.
    sensor->set_instance_index(-1);
    close_device(*sensor.get());
}

// Stops what runs, then clears the user pointer before the handle goes. Results are not checked,
// since the device may already be unplugged. The handle is nulled at the end, so a second call
// does nothing.
void Runtime::close_device(FreenectSensor& sensor) {
    if (!sensor.device)
        return;
    if (sensor.depth_running)
        lib_.stop_depth(sensor.device);
    if (sensor.video_running)
        lib_.stop_video(sensor.device);
    lib_.set_led(sensor.device, LED_OFF);
    lib_.set_user(sensor.device, nullptr);
    lib_.close_device(sensor.device);
    sensor.device = nullptr;
    sensor.depth_running = sensor.video_running = false;
}

// The caller holds mutex_. When the first of three sensors goes, the other two move from 1 and 2
// to 0 and 1.
void Runtime::reindex() {
    for (std::size_t i = 0; i < sensors_.size(); ++i)
        sensors_[i]->set_instance_index(static_cast<int>(i));
}

// Streams follow what the application has open; the LED shows streaming.
void Runtime::drive(FreenectSensor& s, std::int64_t now) {
    const bool want_video = s.color_open();
    // Skeletons are computed from depth, so depth must run for them even when the application has
    // no depth stream open.
    const bool want_depth = s.depth_open() || s.skeleton_enabled();
    // The flag changes only if the library call succeeds. After a failed start it stays false,
    // still differs from what is wanted, and the next pass tries again.
    if (want_video != s.video_running)
        s.video_running =
            (want_video ? lib_.start_video(s.device) : lib_.stop_video(s.device)) >= 0 ? want_video : s.video_running;
    if (want_depth != s.depth_running)
        s.depth_running =
            (want_depth ? lib_.start_depth(s.device) : lib_.stop_depth(s.device)) >= 0 ? want_depth : s.depth_running;
    const int led = s.video_running || s.depth_running ? LED_GREEN : LED_BLINK_GREEN;
    // Sent only on a change, not on each pass. led starts at -1, which matches no real state, so
    // the first pass sends it, and a failed call is repeated.
    if (led != s.led && lib_.set_led(s.device, static_cast<freenect_led_options>(led)) >= 0)
        s.led = led;
    if (const auto tilt = s.tilt_due(now))
        lib_.set_tilt_degs(s.device, static_cast<double>(*tilt));
}

void Runtime::deliver_notes() {
    std::unique_lock lock(mutex_);
    while (!notes_.empty()) {
        // Moved out and popped before the lock is released, so the strings passed to the callback
        // stay valid whatever happens to the queue meanwhile.
        const Note note = std::move(notes_.front());
        notes_.pop_front();
        const NuiStatusProc callback = callback_;
        void* const data = callback_data_;
        if (callback) {
            // The callback may call back into the runtime, for example attached_sensor(), which
            // takes this same non-recursive mutex and would deadlock. With no callback set, the
            // note is dropped.
            lock.unlock();
            callback(note.status, note.instance_name.c_str(), note.device_name.c_str(), data);
            lock.lock();
        }
    }
}

void Runtime::run() {
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stop_)
                return;
        }
        std::int64_t now = now_ms();
        if (now >= next_poll_ms_)
            poll(true);
        deliver_notes();

        std::vector<nuirt::Ref<FreenectSensor>> sensors;
        {
            std::lock_guard lock(mutex_);
            // A copy with its own references lets drive() call libfreenect without holding the
            // lock.
            sensors = sensors_;
        }
        bool streaming = false;
        for (auto& s : sensors) {
            drive(*s.get(), now);
            streaming = streaming || s->video_running || s->depth_running;
        }
        if (streaming) {
            // 30 ms is 30000 microseconds. The limit brings the loop back to stop_, polls and
            // stream changes even when no frames arrive.
            timeval timeout{0, static_cast<suseconds_t>(kStepMs * 1000)};
            const int pumped = lib_.process_events_timeout(context_, &timeout);
            if (pumped < 0 && pumped != kInterrupted) {
                // Removes every device the watch reports as lost and delivers the notes at once,
                // not on the next pass.
                for (const PlugChange& change : watch_.fail_all())
                    remove(change.id, true);
                deliver_notes();
            }
            continue;
        }
        std::unique_lock lock(mutex_);
        // With nothing to pump, the wait paces the loop; stop_ ends it early, and a newly opened
        // stream is noticed on the next pass.
        wake_.wait_for(lock, std::chrono::milliseconds(kStepMs), [this] { return stop_; });
    }
}

}  // namespace fnrt
