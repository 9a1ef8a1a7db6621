/*
 * Paces the simulated sensors from one producer thread and serves callers on other threads. run()
 * decides when something is due, step_to() works through frames and scheduled events in time
 * order, and change() queues notes that deliver_notes() hands to the status callback. One mutex
 * guards the sensors, the clock and the queues; it is released while frames are produced and while
 * a callback runs. Callers signal the producer through wake_ and wait on progress_ for the
 * outcome. Loading a configuration bumps generation_, which tells a running step or a waiting
 * advance() that its state was replaced.
 */
#include "runtimes/sim/sim_runtime.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <unistd.h>

#include "platform/text_reader.h"
#include "runtimes/sim/worker/scenario_source.h"

namespace sim {
namespace {

// Set once by run(). A status callback runs on the producer and may call back into the runtime;
// waiting there for the producer would be waiting for itself, so the waiting methods check this
// first.
thread_local bool t_on_producer = false;

// Further behind than this (a debugger stop, a loaded machine), the producer
// drops the missed frames instead of replaying them in a burst.
constexpr std::int64_t kMaxLagMs = 250;

}  // namespace

// A recording the studio plays: its time starts when the playback does and
// stands still while paused.
class PlaybackSource final : public FrameSource {
public:
    PlaybackSource(recording::Recording recording, bool loop, std::int64_t start_ms)
        : replay_(std::move(recording), loop), start_ms_(start_ms) {}

    void produce(std::int64_t t_ms, const SensorView& view, SensorFrame& frame) override {
        std::int64_t local = 0;
        {
            // produce() runs without the runtime's mutex, so a pause from another thread can
            // arrive meanwhile; this lock keeps start_ms_, paused_ and paused_at_ consistent with
            // each other.
            std::lock_guard lock(mutex_);
            local = (paused_ ? paused_at_ : t_ms) - start_ms_;
        }
        replay_.produce(local, view, frame);
    }

    // Played once and past its end at t_ms (never while paused).
    bool ended(std::int64_t t_ms) {
        std::lock_guard lock(mutex_);
        return !replay_.loops() && !paused_ && t_ms - start_ms_ >= replay_.length_ms();
    }

    void set_paused(bool paused, std::int64_t now_ms) {
        std::lock_guard lock(mutex_);
        // A repeated pause would move paused_at_ forward, and a repeated resume would shift the
        // start by a stale pause, so only real changes go on.
        if (paused == paused_)
            return;
        // Resuming moves the start by the length of the pause. Started at 1000, paused at 3000 and
        // resumed at 8000, the start becomes 6000, so playback goes on at local time 2000, where
        // it stopped.
        if (paused)
            paused_at_ = now_ms;
        else
            start_ms_ += now_ms - paused_at_;
        paused_ = paused;
    }

private:
    ReplaySource replay_;
    std::mutex mutex_;
    std::int64_t start_ms_;
    bool paused_ = false;
    std::int64_t paused_at_ = 0;
};

Runtime& Runtime::instance() {
    // Destroyed at exit, which stops and joins the producer.
    static Runtime runtime;
    return runtime;
}

Runtime::Runtime() {
    // Needs no lock, as the producer thread does not exist yet; it must come first so that run()
    // finds sensors, a source and a clock base.
    load_from_environment();
    producer_ = std::thread([this] { run(); });
}

Runtime::~Runtime() {
    // The link's thread calls into the runtime: it ends first.
    studio_.reset();
    {
        // Set under the mutex, so the producer cannot check stop_, miss the notification and then
        // sleep on.
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    progress_.notify_all();
    if (producer_.joinable())
        producer_.join();
    // Only after the join, when no step can be using the sensors any more.
    for (auto& s : sensors_)
        s->detach();
}

void Runtime::load_from_environment() {
    const char* path = std::getenv("POSTURION_SIM");
    if (!path || !*path) {
        install(platform::Parsed<SimConfig>::ok(default_sim_config()), {});
        return;
    }
    const auto text = platform::read_text_file(path, "sim configuration", kMaxSimConfigBytes);
    if (!text) {
        install(platform::Parsed<SimConfig>::fail(text.error), "Simulated sensor configuration ");
        return;
    }
    install(parse_sim_config(*text.value, path), "Simulated sensor configuration ");
}

// Replaces sensors, schedule, source and clock together. Apart from the constructor's call, the
// mutex must be held and no step running, unless the caller is the producer itself. Detaching here
// queues no notes.
void Runtime::install(platform::Parsed<SimConfig> parsed, std::string_view error_prefix) {
    for (auto& s : sensors_)
        s->detach();
    sensors_.clear();
    events_.clear();
    next_event_ = 0;
    std::string error = parsed ? std::string() : parsed.error.text();
    std::shared_ptr<FrameSource> source;
    // A configuration that parses can still name a scenario or recording that cannot be read;
    // error is then set here and the load fails the same way as a parse error.
    if (parsed)
        source = make_frame_source(parsed.value->runtime, error);
    if (source) {
        SimConfig& config = *parsed.value;
        error_ = nullptr;
        for (const auto& settings : config.sensors)
            sensors_.push_back(Ref<SimSensor>::adopt(new SimSensor(settings)));
        events_ = std::move(config.events);
        fps_ = config.runtime.fps;
        source_ = std::move(source);
    } else {
        // Never half a configuration: a bad file gives no sensors at all.
        errors_.push_back(std::string(error_prefix) + error);
        error_ = errors_.back().c_str();
        fps_ = RuntimeSettings{}.fps;
        std::string ignored;
        // Sensors can still be plugged by id after a failed load, and they need a source for their
        // frames.
        source_ = make_frame_source(RuntimeSettings{}, ignored);
    }
    playback_.reset();
    reindex();
    ++generation_;
    sim_ms_ = 0;
    next_frame_ = 1;
    advance_target_ = 0;
    base_sim_ms_ = 0;
    base_steady_ = SteadyClock::now();
    wake_.notify_all();
}

// Numbers the attached sensors without gaps, in configuration order: with the second of three
// detached, the indices are 0, -1, 1. Must run after each attachment change to agree with
// attached_sensor(int).
void Runtime::reindex() {
    int index = 0;
    for (auto& s : sensors_)
        s->set_instance_index(s->attached() ? index++ : -1);
}

int Runtime::attached_count() {
    std::lock_guard lock(mutex_);
    return static_cast<int>(
        std::count_if(sensors_.begin(), sensors_.end(), [](const Ref<SimSensor>& s) { return s->attached(); }));
}

Ref<SimSensor> Runtime::attached_sensor(int index) {
    std::lock_guard lock(mutex_);
    if (index < 0)
        return {};
    // The index counts down on attached sensors only, since && skips the decrement for the others.
    for (auto& s : sensors_)
        if (s->attached() && index-- == 0)
            return s;
    return {};
}

Ref<SimSensor> Runtime::attached_sensor(std::wstring_view id) {
    std::lock_guard lock(mutex_);
    for (auto& s : sensors_)
        if (s->attached() && s->wide_id() == id)
            return s;
    return {};
}

Ref<SimSensor> Runtime::sensor(std::string_view id) {
    std::lock_guard lock(mutex_);
    for (auto& s : sensors_)
        if (s->id() == id)
            return s;
    return {};
}

void Runtime::set_status_callback(NuiStatusProc callback, void* user_data) {
    std::lock_guard lock(mutex_);
    callback_ = callback;
    callback_data_ = user_data;
}

const char* Runtime::startup_error() {
    std::lock_guard lock(mutex_);
    return error_;
}

// The mutex alone does not keep a step out, because step_to() releases it midway; stepping_ covers
// the whole step.
void Runtime::wait_until_idle(std::unique_lock<std::mutex>& lock) {
    if (!t_on_producer)
        progress_.wait(lock, [this] { return !stepping_ || stop_; });
}

HRESULT Runtime::load_config(std::string_view text, std::string_view file_name) {
    // Parsed before locking, so a long text does not hold up the producer.
    auto config = parse_sim_config(text, file_name);
    const bool ok = static_cast<bool>(config);
    std::unique_lock lock(mutex_);
    wait_until_idle(lock);
    install(std::move(config), "Simulated sensor configuration ");
    return ok ? S_OK : E_INVALIDARG;
}

HRESULT Runtime::reload_from_environment() {
    std::unique_lock lock(mutex_);
    wait_until_idle(lock);
    load_from_environment();
    return error_ ? E_INVALIDARG : S_OK;
}

// Needs the mutex held. S_OK means that exactly one note was queued, which is why callers wait for
// delivery only then; any other result leaves nothing to wait for.
HRESULT Runtime::change(std::string_view id, EventAction action, std::optional<HRESULT> status) {
    auto it = std::find_if(sensors_.begin(), sensors_.end(), [&](const Ref<SimSensor>& s) { return s->id() == id; });
    if (it == sensors_.end()) {
        if (action != EventAction::Plug || id.empty())
            return E_INVALIDARG;
        SensorSettings settings;
        settings.id = std::string(id);
        // Starts detached, so that the Plug case below attaches and reports it like a known
        // sensor.
        settings.attached = false;
        sensors_.push_back(Ref<SimSensor>::adopt(new SimSensor(settings)));
        it = sensors_.end() - 1;
    }
    SimSensor& s = *it->get();
    HRESULT reported = S_OK;
    switch (action) {
    case EventAction::Plug:
        if (s.attached())
            return S_FALSE;
        reported = status.value_or(s.configured_status());
        s.attach(reported);
        break;
    case EventAction::Unplug:
        if (!s.attached())
            return S_FALSE;
        s.detach();
        reported = E_NUI_NOTCONNECTED;
        break;
    case EventAction::Status:
        if (!s.attached())
            return E_NUI_NOTCONNECTED;
        reported = status.value_or(S_OK);
        s.set_status(reported);
        break;
    }
    reindex();
    notes_.push_back({reported, s.NuiDeviceConnectionId(), s.wide_id()});
    ++notes_queued_;
    wake_.notify_all();
    return S_OK;
}

void Runtime::wait_for_delivery(std::unique_lock<std::mutex>& lock) {
    if (t_on_producer)
        return;  // delivered when the producer's current step goes on
    // Taken under the same lock as the change, so it counts this caller's note as the last one.
    // With 5 queued and 3 delivered, the caller waits until the count reaches 5.
    const std::uint64_t ticket = notes_queued_;
    progress_.wait(lock, [&] { return notes_delivered_ >= ticket || stop_; });
}

HRESULT Runtime::plug(std::string_view id, HRESULT status) {
    std::unique_lock lock(mutex_);
    const HRESULT result = change(id, EventAction::Plug, status);
    if (result == S_OK)
        wait_for_delivery(lock);
    return result;
}

HRESULT Runtime::unplug(std::string_view id) {
    std::unique_lock lock(mutex_);
    const HRESULT result = change(id, EventAction::Unplug, std::nullopt);
    if (result == S_OK)
        wait_for_delivery(lock);
    return result;
}

HRESULT Runtime::set_status(std::string_view id, HRESULT status) {
    std::unique_lock lock(mutex_);
    const HRESULT result = change(id, EventAction::Status, status);
    if (result == S_OK)
        wait_for_delivery(lock);
    return result;
}

void Runtime::set_manual_time(bool manual) {
    std::unique_lock lock(mutex_);
    if (manual == manual_)
        return;
    wait_until_idle(lock);
    manual_ = manual;
    if (!manual) {
        // Real time continues from where manual time stood, without a jump over the time spent in
        // manual mode.
        base_sim_ms_ = sim_ms_;
        base_steady_ = SteadyClock::now();
    }
    advance_target_ = sim_ms_;
    wake_.notify_all();
}

HRESULT Runtime::advance(std::int64_t ms) {
    if (ms < 0)
        return E_INVALIDARG;
    std::unique_lock lock(mutex_);
    if (!manual_ || t_on_producer)
        return E_UNEXPECTED;
    const std::uint64_t generation = generation_;
    // Overlapping calls add up: at time 100 with a target of 150 pending, advance(50) aims for
    // 200.
    const std::int64_t target = std::max(advance_target_, sim_ms_) + ms;
    advance_target_ = target;
    wake_.notify_all();
    // Reaching the target is not enough: the step must have ended and its notes must be gone. A
    // load restarts the time at 0, so the old target means nothing and the call gives E_ABORT.
    progress_.wait(lock, [&] {
        return stop_ || generation_ != generation || (sim_ms_ >= target && !stepping_ && notes_.empty());
    });
    return generation_ == generation ? S_OK : E_ABORT;
}

std::int64_t Runtime::time_ms() {
    std::lock_guard lock(mutex_);
    return sim_ms_;
}

// Computed from the frame number rather than by adding a rounded interval, so rounding never
// accumulates: at 30 fps the frames fall at 33, 67 and 100 ms.
std::int64_t Runtime::frame_time(std::int64_t frame) const {
    return static_cast<std::int64_t>(std::llround(static_cast<double>(frame) * 1000.0 / fps_));
}

std::int64_t Runtime::real_sim_time(SteadyClock::time_point now) const {
    return base_sim_ms_ + std::chrono::duration_cast<std::chrono::milliseconds>(now - base_steady_).count();
}

void Runtime::fire(const ScheduledEvent& event) { change(event.id, event.action, event.status); }

void Runtime::deliver_notes(std::unique_lock<std::mutex>& lock) {
    while (!notes_.empty()) {
        const Note note = std::move(notes_.front());
        notes_.pop_front();
        // Callback and data are copied together under the lock, so a concurrent
        // set_status_callback() cannot mix an old one with a new one.
        const NuiStatusProc callback = callback_;
        void* const data = callback_data_;
        if (callback) {
            lock.unlock();
            callback(note.status, note.instance_name.c_str(), note.device_name.c_str(), data);
            lock.lock();
        }
        // Counted even without a callback, or wait_for_delivery() would never return.
        ++notes_delivered_;
    }
    progress_.notify_all();
}

void Runtime::step_to(std::int64_t target, std::unique_lock<std::mutex>& lock) {
    stepping_ = true;
    const std::uint64_t generation = generation_;
    // The shared pointer keeps the source alive while the mutex is released. Playback started or
    // stopped during a step takes effect with the next one.
    std::shared_ptr<FrameSource> source = playback_ ? std::static_pointer_cast<FrameSource>(playback_) : source_;
    while (!stop_ && generation_ == generation) {
        const std::int64_t frame_at = frame_time(next_frame_);
        const std::int64_t event_at =
            next_event_ < events_.size() ? events_[next_event_].at_ms : std::numeric_limits<std::int64_t>::max();
        if (std::min(frame_at, event_at) > target)
            break;
        // On a tie the event goes first, so a sensor plugged at 100 ms already gets the frame of
        // 100 ms.
        if (event_at <= frame_at) {
            sim_ms_ = std::max(sim_ms_, event_at);
            fire(events_[next_event_++]);
            deliver_notes(lock);
            continue;
        }
        sim_ms_ = frame_at;
        ++next_frame_;
        // The references keep these sensors alive once the mutex is released. The key is the
        // position in sensors_, not the instance index, so it does not shift when another sensor
        // is unplugged.
        std::vector<std::pair<Ref<SimSensor>, int>> due;
        for (std::size_t i = 0; i < sensors_.size(); ++i)
            if (sensors_[i]->attached())
                due.emplace_back(sensors_[i], static_cast<int>(i));
        lock.unlock();
        const bool recording = recording_;
        for (auto& [sensor, key] : due) {
            const NUI_SKELETON_FRAME* skeleton = sensor->produce(frame_at, *source, key);
            if (recording && skeleton && studio_)
                studio_->deliver(key + 1, frame_at, *skeleton);
        }
        // Drops the references before the mutex is taken again.
        due.clear();
        lock.lock();
        // A recording played once gives the sensors back to the runtime's own source.
        if (playback_ && playback_->ended(frame_at)) {
            playback_.reset();
            source = source_;
            if (studio_)
                studio_->played_to_end();
        }
    }
    // Time reaches the target even when no frame is due: advance(10) from 0 ends at 10, and a
    // further advance(30) produces the frame of 33 and ends at 40. After a load the new clock is
    // left alone.
    if (generation_ == generation)
        sim_ms_ = std::max(sim_ms_, target);
    stepping_ = false;
    progress_.notify_all();
}

void Runtime::run() {
    t_on_producer = true;
    std::unique_lock lock(mutex_);
    while (!stop_) {
        if (!notes_.empty()) {
            deliver_notes(lock);
            continue;
        }
        if (manual_) {
            if (advance_target_ > sim_ms_) {
                step_to(advance_target_, lock);
                continue;
            }
            progress_.notify_all();
            // No predicate is needed: the loop checks everything again after each wake-up,
            // spurious ones included.
            wake_.wait(lock);
            continue;
        }
        const std::int64_t now = real_sim_time(SteadyClock::now());
        // Skips to the first frame after now: at 1000 ms and 30 fps that is frame 31, due at 1033.
        // Overdue events are not skipped; step_to() still fires each of them.
        if (now - frame_time(next_frame_) > kMaxLagMs)
            next_frame_ = static_cast<std::int64_t>(std::floor(static_cast<double>(now) * fps_ / 1000.0)) + 1;
        if (now >= frame_time(next_frame_) || (next_event_ < events_.size() && now >= events_[next_event_].at_ms)) {
            step_to(now, lock);
            continue;
        }
        std::int64_t next = frame_time(next_frame_);
        if (next_event_ < events_.size())
            next = std::min(next, events_[next_event_].at_ms);
        // Translates simulated time back to the steady clock: with a base of 500, something due at
        // 533 is 33 ms after base_steady_. A notification on wake_ ends the wait early.
        wake_.wait_until(lock, base_steady_ + std::chrono::milliseconds(next - base_sim_ms_));
    }
}

std::string Runtime::open_studio_link(const std::string& path) {
    std::lock_guard lock(mutex_);
    if (studio_)
        return "the studio link is already open at " + studio_->path();
    auto server = std::make_unique<nuirt::StudioServer>(*this, ::geteuid());
    std::string error;
    if (!server->open(path, error))
        return error;
    // Kept only once it listens, so a failed attempt can be repeated.
    studio_ = std::move(server);
    return {};
}

void Runtime::set_recording(bool on) { recording_ = on; }

void Runtime::play(recording::Recording recording, bool loop) {
    std::unique_lock lock(mutex_);
    // Starts at the current simulated time, so the recording begins at its own time 0 and replaces
    // one already playing.
    playback_ = std::make_shared<PlaybackSource>(std::move(recording), loop, sim_ms_);
    wake_.notify_all();
}

void Runtime::set_paused(bool paused) {
    std::lock_guard lock(mutex_);
    if (playback_)
        playback_->set_paused(paused, sim_ms_);
}

void Runtime::stop_playing() {
    std::lock_guard lock(mutex_);
    playback_.reset();
}

}  // namespace sim
