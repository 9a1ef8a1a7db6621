// One simulated sensor as the application sees it through INuiSensor: the
// shared stream machinery of every runtime, fed by the runtime's producer
// thread (produce) from the frame source.
#pragma once

#include <cstdint>
#include <string>

#include "nui/nui_api.h"
#include "runtimes/common/stream_sensor.h"
#include "runtimes/sim/frame_source.h"
#include "runtimes/sim/sim_config.h"

namespace sim {

using nuirt::Ref;

class SimSensor final : public nuirt::StreamSensor {
public:
    explicit SimSensor(const SensorSettings& settings);

    const std::string& id() const { return settings_.id; }
    HRESULT configured_status() const { return settings_.status; }
    // Producer thread only: fills and publishes the frame due at t_ms. Returns
    // the skeleton frame it delivered, or null when it delivered none.
    const NUI_SKELETON_FRAME* produce(std::int64_t t_ms, FrameSource& source, int source_key);

private:
    ~SimSensor() override = default;

    const SensorSettings settings_;
    NUI_SKELETON_FRAME skeleton_scratch_;  // producer thread only
};

}  // namespace sim
