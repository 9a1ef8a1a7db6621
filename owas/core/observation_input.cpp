/*
 * Gathers the tracker's present state and the caller's settings into one TickInput, so that a tick
 * works on plain values and does not reach into the acquisition pipeline.
 */
#include "owas/core/observation_input.h"

#include <cstddef>
#include <span>

#include "geometry/body_geometry.h"

namespace owas {

TickInput observation_input(const tracker::Acquisition& acquisition, const ObservationSettings& settings) {
    const tracker::TrackerCore& core = acquisition.core();
    const tracker::JointSet& joints1 = core.joints(0);
    TickInput in;
    in.skeleton_tracked = acquisition.skeleton_tracked();
    in.key_joints = key_joint_states(std::span<const platform::Rgba>(joints1.colours));
    in.use_inferred = settings.use_inferred;

    ClassificationInput& c = in.classification;
    c.joints = joints1.positions;
    // The joint number serves as the row index, so the table must have a row for each joint read
    // below. Cell 1 holds Y.
    auto y_cell = [&](int j) { return core.table_model.rows[static_cast<std::size_t>(j)].cells[1]; };
    namespace joint = geometry::joint;
    c.heights.shoulder_left = y_cell(joint::shoulder_left);
    c.heights.elbow_left = y_cell(joint::elbow_left);
    c.heights.shoulder_right = y_cell(joint::shoulder_right);
    c.heights.elbow_right = y_cell(joint::elbow_right);
    c.heights.foot_left = y_cell(joint::foot_left);
    c.heights.foot_right = y_cell(joint::foot_right);
    // Without a hip centre from the runtime, hip_runtime keeps the default it got when the input
    // was created.
    if (const auto hip = acquisition.runtime_hip_centre())
        c.hip_runtime = *hip;
    c.thresholds = settings.thresholds;
    c.load_index = settings.load_index;
    c.interval_ms = settings.interval_ms;
    return in;
}

}  // namespace owas
