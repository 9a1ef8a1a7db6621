// What one simulated sensor makes of the people in front of it: the skeleton
// frame it delivers, in its own skeleton space, with per-joint tracking states
// decided from its own view of the bodies.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "body/body.h"
#include "nui/nui_api.h"
#include "runtimes/sim/frame_source.h"
#include "runtimes/sim/worker/render.h"
#include "runtimes/sim/worker/world.h"

namespace sim {

// Gaussian position noise, standard deviation in metres; 0 turns it off.
// Deterministic: the same seed, sensor, time, person and joint give the same offset.
struct NoiseSettings {
    float tracked_m = 0.003f;
    float inferred_m = 0.015f;
    std::uint64_t seed = 1;
};

struct SkeletonRange {
    float near_m = 0.8f, far_m = 4.0f;
};
// 0.4..3 m with NUI_SKELETON_TRACKING_FLAG_ENABLE_IN_NEAR_RANGE, else 0.8..4 m.
SkeletonRange skeleton_range(DWORD tracking_flags);

Camera camera_for(const SensorView& view);

// Per-joint view of one person from one sensor, before noise and labelling.
struct JointView {
    std::array<TVector3f, body::kJointCount> skeleton{};  // skeleton space
    std::array<NUI_SKELETON_POSITION_TRACKING_STATE, body::kJointCount> state{};
    DWORD quality_flags = 0;
};

// Tracked where the sensor sees the joint's own surface, inferred where
// another body part is in front, not tracked outside the field of view or
// the range. body_depth is render_body_depth's output at width x height.
JointView view_joints(const Camera& camera, const body::Joints& world, float height, DWORD tracking_flags,
                      const std::vector<float>& body_depth, int width, int height_px);

class SensorModel {
public:
    explicit SensorModel(NoiseSettings noise = {});

    // Fills frame with the skeletons the sensor sees at t_ms. Also keeps the
    // people's body shapes, with each seen person's player index (skeleton
    // slot + 1, 0 for people it does not track), for the depth image.
    void skeleton_frame(std::int64_t t_ms, const SensorView& view, const std::vector<PersonState>& people,
                        SensorRenderer& renderer, NUI_SKELETON_FRAME& frame);

    const std::vector<body::BodyShape>& shapes() const { return shapes_; }

    static constexpr int kVisibilityWidth = 160;
    static constexpr int kVisibilityHeight = 120;

private:
    struct Track {
        int slot = -1;
        DWORD tracking_id = 0;
        bool mirrored = false;  // seen from behind, left and right swap
    };
    NoiseSettings noise_;
    std::map<int, Track> tracks_;  // by person
    DWORD next_tracking_id_ = 1;
    DWORD frame_number_ = 0;
    std::vector<body::BodyShape> shapes_;
    std::vector<float> body_depth_;
};

// Deterministic standard normal value from a key.
float gaussian(std::uint64_t seed, std::uint64_t a, std::uint64_t b, std::uint64_t c);

// The floor plane (a, b, c, d with a x + b y + c z + d = 0) in a camera's skeleton space.
Vector4 floor_plane(const Camera& camera);

}  // namespace sim
