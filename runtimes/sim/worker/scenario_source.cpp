/*
 * Turns a moment in time and a sensor's view into skeleton, depth and colour frames, from a played
 * scenario or a recording, and picks the source from the runtime configuration. Both sources end
 * in render_sensor_images, which draws body shapes: a scenario takes them from its sensor model, a
 * replay rebuilds them from recorded joints. With depth tracking on, the scenario first renders a
 * depth image, lets the body tracker find skeletons in it and hands out that same image.
 * Renderers, counters and scratch frames belong to one sensor and are used under its mutex; a
 * separate mutex guards the map they are created in.
 */
#include "runtimes/sim/worker/scenario_source.h"

#include "platform/text_reader.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "geometry/vector3.h"

namespace sim {

// A null depth or colour pointer means that image is not wanted. With both null it returns before
// building the camera or copying any shapes.
void render_sensor_images(SensorRenderer& renderer, const SensorView& view, const Room& room,
                          const std::vector<body::BodyShape>& bodies, SensorFrame& frame) {
    if (frame.depth == nullptr && frame.color == nullptr)
        return;
    const Camera camera = camera_for(view);
    // Without skeleton tracking no body pixel carries a player index.
    std::vector<body::BodyShape> anonymous;
    // The shapes are copied only when their player indices must be cleared; otherwise the
    // reference below uses the caller's vector directly.
    if (!view.skeleton_enabled) {
        anonymous = bodies;
        for (body::BodyShape& s : anonymous) {
            for (body::Capsule& c : s.capsules)
                c.player = 0;
            for (body::Sphere& sp : s.spheres)
                sp.player = 0;
        }
    }
    const std::vector<body::BodyShape>& shapes = view.skeleton_enabled ? bodies : anonymous;
    if (frame.depth != nullptr) {
        RenderOptions options;
        options.near_mode = (view.tracking_flags & NUI_SKELETON_TRACKING_FLAG_ENABLE_IN_NEAR_RANGE) != 0;
        renderer.render_depth(camera, room, shapes, options, frame.depth, frame.depth_pitch);
    }
    if (frame.color != nullptr)
        renderer.render_color(camera, room, shapes, frame.color, frame.color_pitch);
}

ScenarioSource::ScenarioSource(WorldSim world, NoiseSettings noise, Room room, bool track_depth, SimulatedDepth depth)
    : world_(std::move(world)), noise_(noise), room_(room), track_depth_(track_depth), depth_(depth) {}

// The lock covers only the lookup and creation. The reference stays valid after it is released
// because entries are held by pointer and are not erased, so the caller then takes the sensor's
// own mutex.
ScenarioSource::Sensor& ScenarioSource::sensor(int index) {
    std::lock_guard lock(sensors_mutex_);
    auto& slot = sensors_[index];
    if (!slot)
        slot = std::make_unique<Sensor>(noise_);
    return *slot;
}

void ScenarioSource::produce(std::int64_t t_ms, const SensorView& view, SensorFrame& frame) {
    Sensor& s = sensor(view.index);
    // The renderer is not thread-safe, so calls for one sensor take turns here, while different
    // sensors can render at the same time.
    std::lock_guard lock(s.mutex);
    const auto people = world_.people_at(static_cast<double>(t_ms) / 1000.0);
    // When tracking on depth, the model's own skeletons go to scratch and are not delivered; the
    // call still has to come first because produce_tracked draws the model's shapes.
    if (track_depth_) {
        s.model.skeleton_frame(t_ms, view, people, s.renderer, s.scratch);
        produce_tracked(t_ms, view, s, frame);
        return;
    }
    // The model runs even when nobody wants skeletons, writing into scratch, because its shapes
    // are needed for the images afterwards.
    NUI_SKELETON_FRAME& skeleton = frame.skeleton != nullptr && view.skeleton_enabled ? *frame.skeleton : s.scratch;
    s.model.skeleton_frame(t_ms, view, people, s.renderer, skeleton);
    render_sensor_images(s.renderer, view, room_, s.model.shapes(), frame);
}

void render_sensor_depth(SensorRenderer& renderer, const SensorView& view, const Room& room,
                         const std::vector<body::BodyShape>& bodies, std::uint64_t seed, std::int64_t t_ms,
                         std::vector<std::uint16_t>& out, SimulatedDepth depth) {
    RenderOptions options;
    options.near_mode = (view.tracking_flags & NUI_SKELETON_TRACKING_FLAG_ENABLE_IN_NEAR_RANGE) != 0;
    out.resize(640 * 480);
    if (depth == SimulatedDepth::Exact) {
        // The rendered image would otherwise carry the true player indices in its low bits, which
        // the tracker is meant to find by itself.
        std::vector<body::BodyShape> anonymous = bodies;
        for (body::BodyShape& shape : anonymous) {
            for (body::Capsule& c : shape.capsules)
                c.player = 0;
            for (body::Sphere& sp : shape.spheres)
                sp.player = 0;
        }
        renderer.render_depth(camera_for(view), room, anonymous, options, out.data(), 1280);
        return;
    }
    // Kept between frames: a frame's worth of each, on the producer's thread.
    thread_local std::vector<float> z(640 * 480);
    thread_local std::vector<std::uint8_t> reflectance(640 * 480);
    // These distances have no range limits and no player indices. The limits come in with the next
    // call: 400 to 3000 mm in near mode, otherwise 800 to 4000 mm.
    renderer.render_depth_z(camera_for(view), room, bodies, z.data(), reflectance.data());
    sensor_depth_image(z.data(), reflectance.data(), {0.4f, seed}, {}, static_cast<std::uint64_t>(view.index), t_ms,
                       out.data(), 1280, options.near_mode ? 400 : 800, options.near_mode ? 3000 : 4000);
}

// The depth a real sensor would give of the scene, and the skeletons our
// tracker finds in it; its player indices replace the people's own.
void ScenarioSource::produce_tracked(std::int64_t t_ms, const SensorView& view, Sensor& s, SensorFrame& frame) {
    constexpr int kWidth = 640, kHeight = 480, kPitch = kWidth * 2;
    // The image goes into the sensor's own unpadded buffer first, since the tracker needs it even
    // when the caller asked for no depth.
    render_sensor_depth(s.renderer, view, room_, s.model.shapes(), noise_.seed, t_ms, s.depth, depth_);
    if (view.skeleton_enabled) {
        // The flags come from the view on every frame, so they must be set before produce for a
        // change to count in the same frame.
        s.tracker.set_tracking_flags(view.tracking_flags);
        const bodytrack::DepthFrame depth{s.depth.data(), kWidth, kHeight, kPitch, true, t_ms};
        s.tracker.produce(depth, frame.skeleton != nullptr ? *frame.skeleton : s.scratch);
        const std::uint8_t* players = s.tracker.players();
        // The low three bits hold the player index and the rest the distance. A pixel at 2000 mm
        // is 2000 << 3 = 16000, and with player 2 it becomes 16002.
        for (std::size_t i = 0; i < s.depth.size(); ++i)
            s.depth[i] = static_cast<std::uint16_t>((s.depth[i] & ~7u) | players[i]);
    }
    if (frame.depth != nullptr) {
        auto* base = reinterpret_cast<std::uint8_t*>(frame.depth);
        // The caller's pitch is in bytes and may exceed the 1280 bytes of a row, so rows are
        // copied one at a time and the padding stays untouched.
        for (int row = 0; row < kHeight; ++row)
            std::memcpy(base + static_cast<std::ptrdiff_t>(row) * frame.depth_pitch,
                        s.depth.data() + static_cast<std::size_t>(row) * kWidth, kPitch);
    }
    // The copy still points at the caller's colour buffer. Clearing its depth pointer keeps
    // render_sensor_images from drawing the people's own player indices over the tracked depth.
    SensorFrame colour = frame;
    colour.depth = nullptr;
    render_sensor_images(s.renderer, view, room_, s.model.shapes(), colour);
}

std::vector<body::BodyShape> shapes_from_skeletons(const Camera& camera, const NUI_SKELETON_FRAME& frame) {
    std::vector<body::BodyShape> shapes;
    for (std::size_t i = 0; i < frame.SkeletonData.size(); ++i) {
        const NUI_SKELETON_DATA& d = frame.SkeletonData[i];
        // A skeleton known by position only has no joints to build a body from, so it does not
        // appear in the images.
        if (d.eTrackingState != NUI_SKELETON_TRACKED)
            continue;
        body::Joints world{};
        std::array<bool, body::kJointCount> present{};
        for (std::size_t j = 0; j < world.size(); ++j) {
            const Vector4& p = d.SkeletonPositions[j];
            // Inferred joints count as present. A joint that is not tracked still gets a world
            // position, so the shape builder must be given these flags as well.
            present[j] = d.eSkeletonPositionTrackingState[j] != NUI_SKELETON_POSITION_NOT_TRACKED;
            world[j] = skeleton_to_world(camera, {p.x, p.y, p.z});
        }
        // Body size from the trunk when the sensor saw it; segment radii scale with it.
        float height = 1.75f;
        if (present[NUI_SKELETON_POSITION_HIP_CENTER] && present[NUI_SKELETON_POSITION_SHOULDER_CENTER]) {
            const float trunk =
                distancef(world[NUI_SKELETON_POSITION_HIP_CENTER], world[NUI_SKELETON_POSITION_SHOULDER_CENTER]);
            // The trunk is taken as 0.26 of the height: 0.455 m gives 1.75 m. A badly folded or
            // stretched trunk is held to 1.2..2.2 m; 0.2 m would give 0.77 and becomes 1.2.
            height = std::clamp(trunk / 0.26f, 1.2f, 2.2f);
        }
        // Player indices start at 1 because 0 marks a pixel without a player; slot 0 is drawn as
        // player 1.
        shapes.push_back(body::shape_from_joints(world, height, static_cast<std::uint8_t>(i + 1), &present));
    }
    return shapes;
}

namespace {

using Ids = std::array<DWORD, NUI_SKELETON_COUNT>;

// A slot keeps its tracking id while it stays occupied and takes the next one
// when it becomes occupied. ids holds the previous frame's, then this one's.
void assign_ids(const recording::RecordedFrame& f, Ids& ids, DWORD& next_id) {
    // Starts at 0, which means an empty slot, so a slot missing from this frame loses its id.
    // Someone who leaves slot 2 for one frame and returns gets a new id.
    Ids now{};
    for (const recording::RecordedSkeleton& sk : f.skeletons) {
        const auto slot = static_cast<std::size_t>(sk.skeleton);
        now[slot] = ids[slot] != 0 ? ids[slot] : next_id++;
    }
    ids = now;
}

// One frame interval past the last frame, so that a loop does not show the
// last and the first frame at the same moment.
std::int64_t period_of(std::size_t frames, std::int64_t before_last, std::int64_t last) {
    // Frames at 0, 33 and 66 ms give a period of 99, so t = 99 wraps to the first frame. A single
    // frame has no interval to copy and lasts 33 ms; the minimum of 1 covers two last frames with
    // equal times.
    return last + (frames > 1 ? std::max<std::int64_t>(1, last - before_last) : 33);
}

}  // namespace

// A sensor's recorded frames, found by time within one period.
class ReplaySource::Track {
public:
    // Tracks are owned through pointers to this base, so the destructor must be virtual.
    virtual ~Track() = default;
    // The frame shown at t (0 <= t < period_ms) and its slots' tracking ids;
    // false before the first frame.
    virtual bool at(std::int64_t t, recording::RecordedFrame& frame, Ids& ids) = 0;

    // Set by whoever builds the track, and must be above zero because a looping replay takes the
    // time modulo it.
    std::int64_t period_ms = 0;
    // Taken by shown() around at(), which does not lock by itself; a file track changes its
    // reading position on a lookup.
    std::mutex mutex;
};

namespace {

class MemoryTrack final : public ReplaySource::Track {
public:
    bool at(std::int64_t t, recording::RecordedFrame& frame, Ids& ids) override {
        // Finds the first frame later than t and steps back one. With frames at 0, 33 and 66 ms, t
        // = 50 lands on 66 and shows the frame of 33.
        const auto after =
            std::upper_bound(frames.begin(), frames.end(), t,
                             [](std::int64_t v, const recording::RecordedFrame& f) { return v < f.time_ms; });
        if (after == frames.begin())
            return false;
        const auto index = static_cast<std::size_t>(after - frames.begin() - 1);
        frame = frames[index];
        ids = frame_ids[index];
        return true;
    }

    // Must be in time order for the binary search, and parallel to frame_ids: entry i of both
    // belongs to the same frame.
    std::vector<recording::RecordedFrame> frames;
    std::vector<Ids> frame_ids;  // per frame and slot
};

// A sensor's frames read from the file as time goes on. Played forward it
// reads each frame once; a time earlier than the frame it shows, or far ahead
// of it, starts again from the nearest place kept before that time.
class FileTrack final : public ReplaySource::Track {
public:
    // A frame to start reading at, with the tracking ids before it.
    struct Place {
        // The ids and counter below are those from before this frame, so that assigning ids to it
        // after a seek gives the same result as reading from the start.
        recording::FramePlace where;
        std::int64_t time_ms = 0;
        Ids ids{};
        DWORD next_id = 1;
    };

    // Tracking ids count from 1 within the track; id_base puts them after
    // those of the sensors before it.
    FileTrack(recording::FrameReader reader, int sensor, std::vector<Place> places, DWORD id_base)
        : reader_(std::move(reader)), sensor_(sensor), places_(std::move(places)), id_base_(id_base) {}

    bool at(std::int64_t t, recording::RecordedFrame& frame, Ids& ids) override {
        // The list of places is not empty, as open() keeps the first frame of every sensor it
        // finds. This check also guarantees that the search below has a place to step back to.
        if (broken_ || t < places_.front().time_ms)
            return false;
        const auto place = std::upper_bound(places_.begin(), places_.end(), t,
                                            [](std::int64_t v, const Place& p) { return v < p.time_ms; }) -
                           1;
        // Seeks at the first call, when time goes back, and when a later place has been reached.
        // The last also happens in steady play on crossing a place, and the ids stay the same
        // because the place carries them.
        if (!current_ || t < current_->time_ms || place->time_ms > current_->time_ms)
            seek(*place);
        while (!broken_ && next_ && next_->time_ms <= t)
            advance();
        if (broken_)
            return false;
        frame = *current_;
        // The base is added on the way out only, so ids_ can go on being compared and restored as
        // counted within the track. Empty slots must stay 0.
        for (std::size_t i = 0; i < ids.size(); ++i)
            ids[i] = ids_[i] != 0 ? ids_[i] + id_base_ : 0;
        return true;
    }

private:
    void seek(const Place& place) {
        reader_.seek(place.where, sensor_);
        ids_ = place.ids;
        next_id_ = place.next_id;
        next_.reset();
        current_.reset();
        read(current_);
        // The frame found at a place must have the time noted during the scan; otherwise the file
        // is not the one that was scanned.
        if (!current_ || current_->time_ms != place.time_ms) {
            broken_ = true;
            return;
        }
        // Must come before any advance(), which takes ids_ as those of the current frame.
        assign_ids(*current_, ids_, next_id_);
        read(next_);
    }
    void advance() {
        current_ = std::move(next_);
        // A moved-from optional still holds a value. Without the reset, read() would leave it
        // there at the end of the file and at() would keep advancing.
        next_.reset();
        assign_ids(*current_, ids_, next_id_);
        read(next_);
    }
    // A file that no longer reads as it did has changed since it was
    // checked: the sensor sees nobody from then on.
    void read(std::optional<recording::RecordedFrame>& into) {
        recording::RecordedFrame f;
        recording::FramePlace where;
        // At the plain end of the file neither branch runs: the target stays empty and the last
        // frame goes on being shown.
        if (reader_.next(f, where))
            into = std::move(f);
        else if (reader_.error())
            broken_ = true;
    }

    recording::FrameReader reader_;
    int sensor_;
    std::vector<Place> places_;  // the first is the first frame
    DWORD id_base_;
    std::optional<recording::RecordedFrame> current_, next_;
    Ids ids_{};  // the current frame's, counted within the track
    DWORD next_id_ = 1;
    // Once set it is not cleared, so at() returns false for good.
    bool broken_ = false;
};

}  // namespace

ReplaySource::ReplaySource(bool loop, Room room) : loop_(loop), room_(room) {}

ReplaySource::~ReplaySource() = default;

ReplaySource::ReplaySource(recording::Recording recording, bool loop, Room room) : ReplaySource(loop, room) {
    // Typed pointers to the tracks owned by tracks_, which knows them only as the base class and
    // could not reach their frames.
    std::map<int, MemoryTrack*> by_sensor;
    for (recording::RecordedFrame& f : recording.frames) {
        MemoryTrack*& track = by_sensor[f.sensor];
        if (!track) {
            auto made = std::make_unique<MemoryTrack>();
            track = made.get();
            tracks_[f.sensor] = std::move(made);
        }
        track->frames.push_back(std::move(f));
    }
    // One counter runs through all sensors in order of their number, so no two sensors share a
    // tracking id.
    DWORD next_id = 1;
    for (auto& [sensor, track] : by_sensor) {
        Ids ids{};
        for (const recording::RecordedFrame& f : track->frames) {
            assign_ids(f, ids, next_id);
            track->frame_ids.push_back(ids);
        }
        const std::size_t n = track->frames.size();
        track->period_ms = period_of(n, n > 1 ? track->frames[n - 2].time_ms : 0, track->frames.back().time_ms);
    }
}

std::int64_t ReplaySource::length_ms() const {
    std::int64_t length = 0;
    for (const auto& [sensor, track] : tracks_)
        length = std::max(length, track->period_ms);
    return length;
}

std::unique_ptr<ReplaySource> ReplaySource::open(const std::string& path, bool loop, Room room,
                                                 platform::FileError& error, int place_every) {
    recording::FrameReader reader;
    if (const platform::Status st = reader.open(path); !st) {
        error = st.error();
        return nullptr;
    }
    struct Scanned {
        std::size_t frames = 0;
        std::int64_t before_last = 0, last = 0;
        Ids ids{};
        DWORD next_id = 1;
        std::vector<FileTrack::Place> places;
    };
    std::map<int, Scanned> scanned;
    // A single pass over the whole file gathers each sensor's places, final id counter and last
    // two times, without keeping the frames.
    const platform::Status st = reader.scan([&](const recording::RecordedFrame& f, const recording::FramePlace& where) {
        Scanned& s = scanned[f.sensor];
        // Frame 0 is always kept, then every place_every-th of that sensor: 0, 512, 1024 with the
        // default. The max avoids a division by zero.
        if (s.frames % static_cast<std::size_t>(std::max(1, place_every)) == 0)
            s.places.push_back({where, f.time_ms, s.ids, s.next_id});
        assign_ids(f, s.ids, s.next_id);
        s.before_last = s.last;
        s.last = f.time_ms;
        ++s.frames;
    });
    if (!st) {
        error = st.error();
        return nullptr;
    }
    // The constructor is private, so make_unique cannot call it.
    std::unique_ptr<ReplaySource> source(new ReplaySource(loop, room));
    DWORD id_base = 0;
    for (auto& [sensor, s] : scanned) {
        auto track = std::make_unique<FileTrack>(reader.another(), sensor, std::move(s.places), id_base);
        track->period_ms = period_of(s.frames, s.before_last, s.last);
        // A sensor that ends with next_id 4 has used ids 1 to 3, so the base grows by 3 and the
        // next sensor's first id comes out as 4, as for a recording in memory.
        id_base += s.next_id - 1;
        source->tracks_[sensor] = std::move(track);
    }
    return source;
}

bool ReplaySource::shown(int sensor, std::int64_t t_ms, recording::RecordedFrame& frame, Ids& ids) {
    const auto it = tracks_.find(sensor);
    if (it == tracks_.end() || t_ms < 0)
        return false;
    Track& track = *it->second;
    std::int64_t t = t_ms;
    // Each sensor wraps at its own period. Without looping, a time past the period shows nothing.
    if (loop_)
        t %= track.period_ms;
    else if (t >= track.period_ms)
        return false;
    std::lock_guard lock(track.mutex);
    // In a gap the sensor delivered nothing: once a skeleton would be stale
    // live, the replay shows nobody rather than the last frame held.
    return track.at(t, frame, ids) && t - frame.time_ms <= recording::kFrameGapMs;
}

std::optional<recording::RecordedFrame> ReplaySource::frame_at(int sensor, std::int64_t t_ms) {
    recording::RecordedFrame frame;
    Ids ids{};
    if (!shown(sensor, t_ms, frame, ids))
        return std::nullopt;
    return frame;
}

ReplaySource::Sensor& ReplaySource::sensor(int index) {
    std::lock_guard lock(sensors_mutex_);
    auto& slot = sensors_[index];
    if (!slot)
        slot = std::make_unique<Sensor>();
    return *slot;
}

void ReplaySource::produce(std::int64_t t_ms, const SensorView& view, SensorFrame& frame) {
    Sensor& s = sensor(view.index);
    std::lock_guard lock(s.mutex);
    NUI_SKELETON_FRAME skeleton{};
    Ids ids{};
    // Views count sensors from 0 and recordings from 1. When no frame is shown the skeleton stays
    // zeroed, and the empty room is still rendered with a valid time and floor.
    if (shown(view.index + 1, t_ms, s.recorded, ids)) {
        recording::replay_frame(s.recorded, skeleton);
        for (std::size_t i = 0; i < skeleton.SkeletonData.size(); ++i)
            skeleton.SkeletonData[i].dwTrackingID = ids[i];
    }
    const Camera camera = camera_for(view);
    skeleton.liTimeStamp = t_ms;
    // The number and the time follow the playback, not the recording, so they keep rising when a
    // loop starts again.
    skeleton.dwFrameNumber = ++s.frame_number;
    // The floor follows from the view's present camera, the same one used to place the bodies in
    // the room.
    skeleton.vFloorClipPlane = floor_plane(camera);
    skeleton.vNormalToGravity = {skeleton.vFloorClipPlane.x, skeleton.vFloorClipPlane.y, skeleton.vFloorClipPlane.z,
                                 0.0f};
    if (frame.skeleton != nullptr && view.skeleton_enabled)
        *frame.skeleton = skeleton;
    render_sensor_images(s.renderer, view, room_, shapes_from_skeletons(camera, skeleton), frame);
}

namespace {

// A relative file named in a configuration is read beside it; one found only
// in the working folder is still taken. When neither exists, the path beside
// the configuration is the one to name in the error.
std::string beside_config(const std::string& name, const std::string& base_dir) {
    namespace fs = std::filesystem;
    if (name.empty() || base_dir.empty() || fs::path(name).is_absolute())
        return name;
    const fs::path candidate = fs::path(base_dir) / name;
    // With an error code, exists() does not throw for a path it cannot examine; it counts as not
    // there.
    std::error_code ec;
    if (fs::exists(candidate, ec) || !fs::exists(name, ec))
        return candidate.string();
    return name;
}

// "sensors.sim:3: scenario 'x.scenario' cannot be used: /abs/x.scenario: ..."
platform::FileError named_at(const platform::FileError& where, std::string_view what,
                             const platform::FileError& error) {
    // Without a configuration file there is no line to point at, so the error passes through
    // unchanged.
    if (where.file.empty())
        return error;
    return {where.file, where.line, 0,
            std::string(what) + " " + platform::quoted(where.message) + " cannot be used: " + error.text()};
}

}  // namespace

WorkerConfig worker_config_for(const RuntimeSettings& settings) {
    WorkerConfig config;
    // Built-in scenario names are not files.
    config.scenario =
        builtin_scenario(settings.scenario) ? settings.scenario : beside_config(settings.scenario, settings.base_dir);
    // An empty name comes back empty, which make_worker_source relies on to tell that no recording
    // was chosen.
    config.recording = beside_config(settings.recording, settings.base_dir);
    config.scenario_where = settings.scenario_where;
    config.recording_where = settings.recording_where;
    config.loop = settings.loop;
    // Millimetres become metres, and inferred joints get five times the noise: 10 mm gives 0.01
    // and 0.05.
    config.noise.tracked_m = settings.noise_mm / 1000.0f;
    config.noise.inferred_m = 5.0f * settings.noise_mm / 1000.0f;
    config.noise.seed = settings.seed;
    config.track_depth = settings.skeletons == SkeletonSource::Depth;
    config.depth = settings.depth;
    return config;
}

platform::Parsed<Scenario> worker_scenario(const WorkerConfig& config) {
    auto scenario = resolve_scenario(config.scenario.empty() ? std::string(kDefaultScenario) : config.scenario);
    if (!scenario)
        return platform::Parsed<Scenario>::fail(named_at(config.scenario_where, "scenario", scenario.error));
    return scenario;
}

std::shared_ptr<FrameSource> make_worker_source(const WorkerConfig& config, std::string& error) {
    // A recording takes precedence: the scenario is then not even read, and the noise and depth
    // tracking settings have no effect.
    if (!config.recording.empty()) {
        platform::FileError why;
        std::shared_ptr<ReplaySource> replay = ReplaySource::open(config.recording, config.loop, config.room, why);
        if (!replay)
            error = named_at(config.recording_where, "recording", why).text();
        return replay;
    }
    auto scenario = worker_scenario(config);
    if (!scenario) {
        error = scenario.error.text();
        return nullptr;
    }
    return std::make_shared<ScenarioSource>(WorldSim(std::move(*scenario.value)), config.noise, config.room,
                                            config.track_depth, config.depth);
}

}  // namespace sim
