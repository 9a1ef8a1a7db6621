// The simulated runtime's configuration: which sensors exist, how each is set
// up, and the plug / unplug events scheduled in time. The format is described
// in docs/sim-config.md.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nui/nui_api.h"
#include "platform/file_error.h"

namespace sim {

// Where the skeletons come from: the simulated people themselves, or our own
// tracker run on the depth the sensor renders (with a real sensor's noise).
enum class SkeletonSource { Truth, Depth };

// The depth the tracker gets: a real sensor's (steps, noise, shadows, holes,
// mixed edge pixels), or the rendered distances as they are.
enum class SimulatedDepth { Sensor, Exact };

struct RuntimeSettings {
    int fps = 30;
    std::uint64_t seed = 1;
    std::string scenario;   // a built-in name or a scenario file; empty: the work cycle
    std::string recording;  // a skeleton recording to replay instead of a scenario
    bool loop = true;       // replay: start again after the last frame
    float noise_mm = 3.0f;  // position noise on tracked joints; inferred ones get five times it
    SkeletonSource skeletons = SkeletonSource::Truth;
    SimulatedDepth depth = SimulatedDepth::Sensor;
    std::string base_dir;  // folder of the configuration file, for relative file names
    // The configuration's lines that named the scenario and the recording
    // (the message holds the name as written), so that a file that cannot be
    // read is reported where it was named.
    platform::FileError scenario_where;
    platform::FileError recording_where;
};

struct SensorSettings {
    std::string id;          // unique device id, "SIM-0001" by default
    HRESULT status = S_OK;   // what NuiStatus reports while attached
    LONG tilt = 0;           // initial motor elevation
    bool attached = true;    // false: absent until a plug event
    int color_pitch = 2560;  // bytes per colour row
    int depth_pitch = 1280;  // bytes per depth row
    float x = 0.0f;          // placement in the room, metres
    float height = 0.8f;
    float z = 0.0f;
    float heading_deg = 0.0f;
    int line = 0;  // line of its [sensor] header; 0 when not from a file
};

enum class EventAction { Plug, Unplug, Status };

struct ScheduledEvent {
    std::int64_t at_ms = 0;
    EventAction action = EventAction::Plug;
    std::string id;
    std::optional<HRESULT> status;  // plug: optional; status: always set
    int line = 0;
};

struct SimConfig {
    RuntimeSettings runtime;
    std::vector<SensorSettings> sensors;  // in runtime-index order
    std::vector<ScheduledEvent> events;   // ordered by time, ties in file order
};

inline constexpr int kMaxSimSensors = 16;
// The frame rate of a real sensor is the most a simulated one delivers, for
// the runtime and the tool alike.
inline constexpr int kMaxFps = 30;
inline constexpr int kMinColorPitch = 640 * 4;
inline constexpr int kMinDepthPitch = 640 * 2;
inline constexpr int kMaxPitch = 16384;

// A text that does not parse gives no configuration at all, never half of one.
// A sim configuration has a few sections of a few keys and its schedule.
inline constexpr std::uintmax_t kMaxSimConfigBytes = 1ull << 20;

platform::Parsed<SimConfig> parse_sim_config(std::string_view text, std::string_view file_name);

// What the runtime runs with when no configuration is named: one ready sensor.
SimConfig default_sim_config();

// "ready", "not-ready", "not-powered", "not-connected", a result-code name such
// as E_NUI_NOTREADY, or 0x followed by up to eight hex digits; case is ignored.
std::optional<HRESULT> parse_sensor_status(std::string_view text);

// The default id of the sensor at zero-based position index: "SIM-0001", ...
std::string default_sensor_id(int index);

}  // namespace sim
