// A scenario seen by one simulated sensor, for tests of the depth tracker.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bodytrack/body_tracker.h"
#include "runtimes/sim/worker/depth_noise.h"
#include "runtimes/sim/worker/scenario_source.h"
#include "runtimes/sim/worker/sensor_model.h"

namespace bodytrack_test {

inline geometry::TVector3f at(const Vector4& v) { return {v.x, v.y, v.z}; }

inline sim::Scenario parsed(const std::string& text) { return *sim::parse_scenario(text).value; }
inline sim::Scenario builtin(const std::string& name) { return *sim::builtin_scenario(name); }

// How the surface the sensor sees differs from the body the tracker fits, as
// clothes, flesh and closed hands make a real person's differ.
struct Surface {
    float trunk = 1;        // radii of trunk and pelvis
    float limbs = 1;        // radii of arms, legs and hands
    float hand_length = 1;  // of the hand's own capsule: a fist is shorter than an open hand
};

// A scenario seen by one simulated sensor: the simulator's own skeletons and
// the noisy depth a real sensor would give.
struct SimScene {
    sim::WorldSim world;
    sim::SensorView view;
    sim::SensorRenderer renderer;
    sim::SensorModel model{sim::NoiseSettings{0, 0, 1}};
    std::vector<std::uint16_t> depth;
    NUI_SKELETON_FRAME truth;
    std::vector<body::BodyShape> props;  // what stands still in the room, world coordinates
    float legs = 1;  // the first person's leg length against the standard one (his trunk as much shorter)
    std::optional<Surface> surface;  // the body's own when empty

    explicit SimScene(sim::Scenario scenario, sim::SensorView v = {}) : world(std::move(scenario)), view(v) {
        view.skeleton_enabled = true;
    }
    bodytrack::DepthFrame frame(std::int64_t t_ms) {
        auto people = world.people_at(static_cast<double>(t_ms) / 1000.0);
        if (legs != 1 && !people.empty())
            people.front().joints =
                body::pose_joints(bodytrack::dimensions_with_legs(people.front().height, legs), people.front().pose);
        model.skeleton_frame(t_ms, view, people, renderer, truth);
        std::vector<body::BodyShape> seen = surface ? rendered_shapes() : model.shapes();
        seen.insert(seen.end(), props.begin(), props.end());
        sim::render_sensor_depth(renderer, view, sim::Room{}, seen, 1, t_ms, depth);
        return {depth.data(), 640, 480, 1280, true, t_ms};
    }
    // The people of the last frame with the surface applied.
    std::vector<body::BodyShape> rendered_shapes() const {
        std::vector<body::BodyShape> shapes = model.shapes();
        for (body::BodyShape& shape : shapes)
            for (body::Capsule& c : shape.capsules) {
                const bool trunk = c.part == body::BodyPart::Torso || c.part == body::BodyPart::Pelvis;
                c.radius *= trunk ? surface->trunk : surface->limbs;
                if (c.part == body::BodyPart::Hand)
                    c.b = c.a + (c.b - c.a) * surface->hand_length;
            }
        return shapes;
    }
};

inline const NUI_SKELETON_DATA* first_tracked(const NUI_SKELETON_FRAME& f) {
    const NUI_SKELETON_DATA* best = nullptr;
    for (const NUI_SKELETON_DATA& d : f.SkeletonData)
        if (d.eTrackingState == NUI_SKELETON_TRACKED && (best == nullptr || d.dwTrackingID < best->dwTrackingID))
            best = &d;
    return best;
}

// Tracks the scene a frame at a time from 0 to end_ms, handing each frame's
// time, true and tracked worker to each; gives the time of the first frame
// without either.
template <class Each>
std::optional<std::int64_t> follow(SimScene& scene, bodytrack::BodyTracker& tracker, std::int64_t end_ms, Each each) {
    NUI_SKELETON_FRAME got;
    for (std::int64_t t = 0; t <= end_ms; t += 33) {
        tracker.produce(scene.frame(t), got);
        const NUI_SKELETON_DATA* want = first_tracked(scene.truth);
        const NUI_SKELETON_DATA* have = first_tracked(got);
        if (want == nullptr || have == nullptr)
            return t;
        each(t, *want, *have);
    }
    return std::nullopt;
}

// Mean distance over the joints both skeletons hold.
inline float mean_joint_error(const NUI_SKELETON_DATA& a, const NUI_SKELETON_DATA& b) {
    float sum = 0;
    int n = 0;
    for (std::size_t j = 0; j < a.SkeletonPositions.size(); ++j) {
        if (a.eSkeletonPositionTrackingState[j] == NUI_SKELETON_POSITION_NOT_TRACKED ||
            b.eSkeletonPositionTrackingState[j] == NUI_SKELETON_POSITION_NOT_TRACKED)
            continue;
        sum += geometry::distancef(at(a.SkeletonPositions[j]), at(b.SkeletonPositions[j]));
        ++n;
    }
    return n > 0 ? sum / static_cast<float>(n) : 1e9f;
}

}  // namespace bodytrack_test
