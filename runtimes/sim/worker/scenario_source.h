// Frame sources of the simulated runtime: a scenario played live, or a
// recording replayed at its recorded times. Both synthesise depth and colour
// from the bodies they place in the room.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "bodytrack/body_tracker.h"
#include "recording/recording.h"
#include "runtimes/sim/frame_source.h"
#include "runtimes/sim/sim_config.h"
#include "runtimes/sim/worker/depth_noise.h"
#include "runtimes/sim/worker/render.h"
#include "runtimes/sim/worker/sensor_model.h"
#include "runtimes/sim/worker/world.h"

namespace sim {

// What the runtime's configuration chooses for the worker.
struct WorkerConfig {
    std::string scenario;   // built-in name or scenario file; empty: the default work cycle
    std::string recording;  // a recording to replay instead of a scenario
    // Where the configuration named them (no file: from the command line).
    platform::FileError scenario_where;
    platform::FileError recording_where;
    bool loop = true;  // replay: start again after the last frame
    NoiseSettings noise;
    Room room;
    // Skeletons from our own tracker on noisy depth instead of the people's own joints.
    bool track_depth = false;
    SimulatedDepth depth = SimulatedDepth::Sensor;  // what the tracker gets
};

class ScenarioSource : public FrameSource {
public:
    ScenarioSource(WorldSim world, NoiseSettings noise, Room room = {}, bool track_depth = false,
                   SimulatedDepth depth = SimulatedDepth::Sensor);
    void produce(std::int64_t t_ms, const SensorView& view, SensorFrame& frame) override;

    const WorldSim& world() const { return world_; }

private:
    struct Sensor {
        std::mutex mutex;
        SensorRenderer renderer;
        SensorModel model;
        NUI_SKELETON_FRAME scratch;
        bodytrack::BodyTracker tracker;
        std::vector<std::uint16_t> depth;
        // The simulator's skeletons are the body's own joints, not a real sensor's.
        explicit Sensor(NoiseSettings n) : model(n) { tracker.set_joint_offsets(nullptr); }
    };
    Sensor& sensor(int index);
    void produce_tracked(std::int64_t t_ms, const SensorView& view, Sensor& s, SensorFrame& frame);

    WorldSim world_;
    NoiseSettings noise_;
    Room room_;
    bool track_depth_;
    SimulatedDepth depth_;
    std::mutex sensors_mutex_;
    std::map<int, std::unique_ptr<Sensor>> sensors_;
};

class ReplaySource : public FrameSource {
public:
    // Frames between the places a replayed file keeps to find a time again.
    static constexpr int kPlaceEvery = 512;

    // Replays a recording held in memory.
    ReplaySource(recording::Recording recording, bool loop, Room room = {});
    // Replays the recording file at path, read as it plays: it keeps a few
    // frames of each sensor and a place every place_every frames, whatever
    // the length. Null, with error set, when the file does not read.
    static std::unique_ptr<ReplaySource> open(const std::string& path, bool loop, Room room, platform::FileError& error,
                                              int place_every = kPlaceEvery);
    ~ReplaySource() override;

    void produce(std::int64_t t_ms, const SensorView& view, SensorFrame& frame) override;

    // The recorded frame sensor (1-based) shows at t_ms, or none before its
    // first frame and, without looping, after its last.
    std::optional<recording::RecordedFrame> frame_at(int sensor, std::int64_t t_ms);
    // How long one pass lasts: the longest sensor's last frame plus the gap before it.
    std::int64_t length_ms() const;
    bool loops() const { return loop_; }

    class Track;

private:
    struct Sensor {
        std::mutex mutex;
        SensorRenderer renderer;
        DWORD frame_number = 0;
        recording::RecordedFrame recorded;  // kept for its capacity
    };
    ReplaySource(bool loop, Room room);
    Sensor& sensor(int index);
    // The frame the track shows at t_ms and its slots' tracking ids; false for none.
    bool shown(int sensor, std::int64_t t_ms, recording::RecordedFrame& frame,
               std::array<DWORD, NUI_SKELETON_COUNT>& ids);

    bool loop_;
    Room room_;
    std::map<int, std::unique_ptr<Track>> tracks_;  // by sensor, 1-based
    std::mutex sensors_mutex_;
    std::map<int, std::unique_ptr<Sensor>> sensors_;
};

// The worker a runtime configuration asks for. Relative file names are read
// beside the configuration when they are there; a built-in name stays as it is.
WorkerConfig worker_config_for(const RuntimeSettings& settings);

// The scenario the worker plays; an error names the configuration line that
// chose it.
platform::Parsed<Scenario> worker_scenario(const WorkerConfig& config);

// The source a configuration asks for; null and error set when the scenario or
// the recording cannot be read.
std::shared_ptr<FrameSource> make_worker_source(const WorkerConfig& config, std::string& error);

// Body shapes standing where replayed skeletons put their joints, seen by camera.
std::vector<body::BodyShape> shapes_from_skeletons(const Camera& camera, const NUI_SKELETON_FRAME& frame);

// The 640 x 480 depth a real sensor would give of the bodies: no player
// indices; the real sensor's depth steps, noise, projector shadows, holes and
// mixed edge pixels (seeded by seed, the sensor and the time), or with Exact
// the rendered distances alone.
void render_sensor_depth(SensorRenderer& renderer, const SensorView& view, const Room& room,
                         const std::vector<body::BodyShape>& bodies, std::uint64_t seed, std::int64_t t_ms,
                         std::vector<std::uint16_t>& out, SimulatedDepth depth = SimulatedDepth::Sensor);

// Depth pixels' player indices are kept only while skeleton tracking is on.
void render_sensor_images(SensorRenderer& renderer, const SensorView& view, const Room& room,
                          const std::vector<body::BodyShape>& bodies, SensorFrame& frame);

}  // namespace sim
