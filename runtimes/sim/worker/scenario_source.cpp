#include "runtimes/sim/worker/scenario_source.h"

#include "platform/text_reader.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "geometry/vector3.h"

namespace sim {

void render_sensor_images(SensorRenderer& renderer, const SensorView& view, const Room& room,
                          const std::vector<body::BodyShape>& bodies, SensorFrame& frame) {
    if (frame.depth == nullptr && frame.color == nullptr)
        return;
    const Camera camera = camera_for(view);
    // Without skeleton tracking no body pixel carries a player index.
    std::vector<body::BodyShape> anonymous;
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

ScenarioSource::ScenarioSource(WorldSim world, NoiseSettings noise, Room room, bool track_depth)
    : world_(std::move(world)), noise_(noise), room_(room), track_depth_(track_depth) {}

ScenarioSource::Sensor& ScenarioSource::sensor(int index) {
    std::lock_guard lock(sensors_mutex_);
    auto& slot = sensors_[index];
    if (!slot)
        slot = std::make_unique<Sensor>(noise_);
    return *slot;
}

void ScenarioSource::produce(std::int64_t t_ms, const SensorView& view, SensorFrame& frame) {
    Sensor& s = sensor(view.index);
    std::lock_guard lock(s.mutex);
    const auto people = world_.people_at(static_cast<double>(t_ms) / 1000.0);
    if (track_depth_) {
        s.model.skeleton_frame(t_ms, view, people, s.renderer, s.scratch);
        produce_tracked(t_ms, view, s, frame);
        return;
    }
    NUI_SKELETON_FRAME& skeleton = frame.skeleton != nullptr && view.skeleton_enabled ? *frame.skeleton : s.scratch;
    s.model.skeleton_frame(t_ms, view, people, s.renderer, skeleton);
    render_sensor_images(s.renderer, view, room_, s.model.shapes(), frame);
}

void render_sensor_depth(SensorRenderer& renderer, const SensorView& view, const Room& room,
                         const std::vector<body::BodyShape>& bodies, std::uint64_t seed, std::int64_t t_ms,
                         std::vector<std::uint16_t>& out) {
    std::vector<body::BodyShape> anonymous = bodies;
    for (body::BodyShape& shape : anonymous) {
        for (body::Capsule& c : shape.capsules)
            c.player = 0;
        for (body::Sphere& sp : shape.spheres)
            sp.player = 0;
    }
    RenderOptions options;
    options.near_mode = (view.tracking_flags & NUI_SKELETON_TRACKING_FLAG_ENABLE_IN_NEAR_RANGE) != 0;
    out.resize(640 * 480);
    renderer.render_depth(camera_for(view), room, anonymous, options, out.data(), 1280);
    apply_depth_artefacts({.seed = seed}, static_cast<std::uint64_t>(view.index), t_ms, out.data(), 1280);
    apply_depth_noise({0.4f, seed}, static_cast<std::uint64_t>(view.index), t_ms, out.data(), 1280,
                      options.near_mode ? 400 : 800, options.near_mode ? 3000 : 4000);
}

// The depth a real sensor would give of the scene, and the skeletons our
// tracker finds in it; its player indices replace the people's own.
void ScenarioSource::produce_tracked(std::int64_t t_ms, const SensorView& view, Sensor& s, SensorFrame& frame) {
    constexpr int kWidth = 640, kHeight = 480, kPitch = kWidth * 2;
    render_sensor_depth(s.renderer, view, room_, s.model.shapes(), noise_.seed, t_ms, s.depth);
    if (view.skeleton_enabled) {
        s.tracker.set_tracking_flags(view.tracking_flags);
        const bodytrack::DepthFrame depth{s.depth.data(), kWidth, kHeight, kPitch, true, t_ms};
        s.tracker.produce(depth, frame.skeleton != nullptr ? *frame.skeleton : s.scratch);
        const std::uint8_t* players = s.tracker.players();
        for (std::size_t i = 0; i < s.depth.size(); ++i)
            s.depth[i] = static_cast<std::uint16_t>((s.depth[i] & ~7u) | players[i]);
    }
    if (frame.depth != nullptr) {
        auto* base = reinterpret_cast<std::uint8_t*>(frame.depth);
        for (int row = 0; row < kHeight; ++row)
            std::memcpy(base + static_cast<std::ptrdiff_t>(row) * frame.depth_pitch,
                        s.depth.data() + static_cast<std::size_t>(row) * kWidth, kPitch);
    }
    SensorFrame colour = frame;
    colour.depth = nullptr;
    render_sensor_images(s.renderer, view, room_, s.model.shapes(), colour);
}

std::vector<body::BodyShape> shapes_from_skeletons(const Camera& camera, const NUI_SKELETON_FRAME& frame) {
    std::vector<body::BodyShape> shapes;
    for (std::size_t i = 0; i < frame.SkeletonData.size(); ++i) {
        const NUI_SKELETON_DATA& d = frame.SkeletonData[i];
        if (d.eTrackingState != NUI_SKELETON_TRACKED)
            continue;
        body::Joints world{};
        std::array<bool, body::kJointCount> present{};
        for (std::size_t j = 0; j < world.size(); ++j) {
            const Vector4& p = d.SkeletonPositions[j];
            present[j] = d.eSkeletonPositionTrackingState[j] != NUI_SKELETON_POSITION_NOT_TRACKED;
            world[j] = skeleton_to_world(camera, {p.x, p.y, p.z});
        }
        // Body size from the trunk when the sensor saw it; segment radii scale with it.
        float height = 1.75f;
        if (present[NUI_SKELETON_POSITION_HIP_CENTER] && present[NUI_SKELETON_POSITION_SHOULDER_CENTER]) {
            const float trunk =
                distancef(world[NUI_SKELETON_POSITION_HIP_CENTER], world[NUI_SKELETON_POSITION_SHOULDER_CENTER]);
            height = std::clamp(trunk / 0.26f, 1.2f, 2.2f);
        }
        shapes.push_back(body::shape_from_joints(world, height, static_cast<std::uint8_t>(i + 1), &present));
    }
    return shapes;
}

ReplaySource::ReplaySource(recording::Recording recording, bool loop, Room room)
    : recording_(std::move(recording)), loop_(loop), room_(room) {
    for (const recording::RecordedFrame& f : recording_.frames)
        tracks_[f.sensor].frames.push_back(&f);
    DWORD next_id = 1;
    for (auto& [sensor, track] : tracks_) {
        std::array<DWORD, NUI_SKELETON_COUNT> ids{};
        for (const recording::RecordedFrame* f : track.frames) {
            std::array<DWORD, NUI_SKELETON_COUNT> now{};
            for (const recording::RecordedSkeleton& sk : f->skeletons) {
                const auto slot = static_cast<std::size_t>(sk.skeleton);
                now[slot] = ids[slot] != 0 ? ids[slot] : next_id++;
            }
            ids = now;
            track.ids.push_back(now);
        }
        // One frame interval past the last frame, so that a loop does not show
        // the last and the first frame at the same moment.
        const std::int64_t last = track.frames.back()->time_ms;
        const std::int64_t gap = track.frames.size() > 1
                                     ? std::max<std::int64_t>(1, last - track.frames[track.frames.size() - 2]->time_ms)
                                     : 33;
        track.period_ms = last + gap;
    }
}

std::ptrdiff_t ReplaySource::index_at(const Track& track, std::int64_t t_ms) const {
    if (t_ms < 0)
        return -1;
    std::int64_t t = t_ms;
    if (loop_)
        t %= track.period_ms;
    else if (t >= track.period_ms)
        return -1;
    const auto after =
        std::upper_bound(track.frames.begin(), track.frames.end(), t,
                         [](std::int64_t v, const recording::RecordedFrame* f) { return v < f->time_ms; });
    return (after - track.frames.begin()) - 1;
}

const recording::RecordedFrame* ReplaySource::frame_at(int sensor, std::int64_t t_ms) const {
    const auto it = tracks_.find(sensor);
    if (it == tracks_.end())
        return nullptr;
    const std::ptrdiff_t index = index_at(it->second, t_ms);
    return index < 0 ? nullptr : it->second.frames[static_cast<std::size_t>(index)];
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
    const int number = view.index + 1;
    NUI_SKELETON_FRAME skeleton{};
    if (const auto it = tracks_.find(number); it != tracks_.end()) {
        const Track& track = it->second;
        if (const std::ptrdiff_t index = index_at(track, t_ms); index >= 0) {
            const auto at = static_cast<std::size_t>(index);
            recording::replay_frame(*track.frames[at], skeleton);
            for (std::size_t i = 0; i < skeleton.SkeletonData.size(); ++i)
                skeleton.SkeletonData[i].dwTrackingID = track.ids[at][i];
        }
    }
    const Camera camera = camera_for(view);
    skeleton.liTimeStamp = t_ms;
    skeleton.dwFrameNumber = ++s.frame_number;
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
    std::error_code ec;
    if (fs::exists(candidate, ec) || !fs::exists(name, ec))
        return candidate.string();
    return name;
}

// "sensors.sim:3: scenario 'x.scenario' cannot be used: /abs/x.scenario: ..."
platform::FileError named_at(const platform::FileError& where, std::string_view what,
                             const platform::FileError& error) {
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
    config.recording = beside_config(settings.recording, settings.base_dir);
    config.scenario_where = settings.scenario_where;
    config.recording_where = settings.recording_where;
    config.loop = settings.loop;
    config.noise.tracked_m = settings.noise_mm / 1000.0f;
    config.noise.inferred_m = 5.0f * settings.noise_mm / 1000.0f;
    config.noise.seed = settings.seed;
    config.track_depth = settings.skeletons == SkeletonSource::Depth;
    return config;
}

platform::Parsed<Scenario> worker_scenario(const WorkerConfig& config) {
    auto scenario = resolve_scenario(config.scenario.empty() ? std::string(kDefaultScenario) : config.scenario);
    if (!scenario)
        return platform::Parsed<Scenario>::fail(named_at(config.scenario_where, "scenario", scenario.error));
    return scenario;
}

std::shared_ptr<FrameSource> make_worker_source(const WorkerConfig& config, std::string& error) {
    if (!config.recording.empty()) {
        auto recording = recording::load_recording(config.recording);
        if (!recording) {
            error = named_at(config.recording_where, "recording", recording.error).text();
            return nullptr;
        }
        return std::make_shared<ReplaySource>(std::move(*recording.value), config.loop, config.room);
    }
    auto scenario = worker_scenario(config);
    if (!scenario) {
        error = scenario.error.text();
        return nullptr;
    }
    return std::make_shared<ScenarioSource>(WorldSim(std::move(*scenario.value)), config.noise, config.room,
                                            config.track_depth);
}

}  // namespace sim
