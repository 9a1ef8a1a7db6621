// The acquisition pipeline: a sensor table read through the tracker core at
// every tick. One instance serves every consumer of skeletons (the tracker
// window, the assessment windows, posturion-assess), so that they all read the
// same joint sets and coordinates table.
#pragma once

#include <optional>

#include "geometry/vector3.h"
#include "sensors/sensor_table.h"
#include "tracker/core/tracker_core.h"

namespace tracker {

// What a consumer of the pipeline may read now.
enum class Tracking {
    Tracked,     // a tracked skeleton from a frame within the stale limit
    NotTracked,  // the last frame read holds no tracked skeleton, or none was read
    Stale,       // the last frame is older than the stale limit: the sensor fell
                 // silent, or nothing ticks the pipeline
};

class Acquisition {
public:
    // table outlives the pipeline.
    explicit Acquisition(sensors::SensorTable& table) : table_(table) {}
    Acquisition(const Acquisition&) = delete;
    Acquisition& operator=(const Acquisition&) = delete;

    // One acquisition tick over the table.
    void tick() { core_.tick(table_); }

    // The tracking state by the clock's now. The tick drops a skeleton that
    // grew old only when it runs; this holds between ticks and when no tick
    // runs at all, so no assessment rates a frozen skeleton.
    Tracking tracking() const;
    bool skeleton_tracked() const { return tracking() == Tracking::Tracked; }

    TrackerCore& core() { return core_; }
    const TrackerCore& core() const { return core_; }
    sensors::SensorTable& table() { return table_; }
    const sensors::SensorTable& table() const { return table_; }

    // The main sensor's hip centre, as the runtime delivered it, of the
    // current skeleton; none while the skeleton index is out of range.
    std::optional<geometry::TVector3f> runtime_hip_centre() const;

private:
    sensors::SensorTable& table_;
    TrackerCore core_;
};

}  // namespace tracker
