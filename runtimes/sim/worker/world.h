// The simulated world at a moment: who is present and how each is posed.
#pragma once

#include <cstdint>
#include <vector>

#include "body/body.h"
#include "runtimes/sim/worker/scenario.h"

namespace sim {

struct PersonState {
    int person = 0;  // index in the scenario's people; 0 is the worker
    float height = 1.75f;
    body::Pose pose;
    body::Joints joints{};  // world coordinates
};

// A span of scenario time in which a person holds a posture (or walks) that
// carries an OWAS code.
struct ExpectedSpan {
    std::int64_t start_ms = 0, end_ms = 0;
    OwasCode code;
};

// Plays a scenario: a pure function of time, safe to call from several threads.
class WorldSim {
public:
    explicit WorldSim(Scenario scenario);
    // Segments point into the scenario's steps: moving keeps them valid, copying would not.
    WorldSim(const WorldSim&) = delete;
    WorldSim& operator=(const WorldSim&) = delete;
    WorldSim(WorldSim&&) = default;
    WorldSim& operator=(WorldSim&&) = default;

    const Scenario& scenario() const { return scenario_; }
    // Length of one cycle: the longest person's timeline.
    double cycle_seconds() const { return cycle_s_; }

    // The people present at t seconds; the scenario repeats every cycle.
    std::vector<PersonState> people_at(double t_seconds) const;

    // The worker's OWAS ground truth from 0 to duration, cycle after cycle.
    std::vector<ExpectedSpan> expected_spans(double duration_seconds) const;

    // One timeline piece; public for tests that inspect the schedule.
    struct Segment {
        enum class Kind { Blend, Hold, Walk, Absent } kind = Kind::Hold;
        double t0 = 0, t1 = 0;
        body::Pose from, to;  // Walk: from/to carry the path ends and the base angles
        float speed = 0;
        float walked_before = 0;  // distance walked earlier in this walk, for the gait phase
        float turn_from = 0;      // Walk: heading at the start, turned smoothly
        const Step* step = nullptr;
    };
    const std::vector<Segment>& timeline(int person) const;

private:
    Scenario scenario_;
    std::vector<std::vector<Segment>> timelines_;
    double cycle_s_ = 0;
};

// The walking gait added to a base pose after walking distance metres.
body::Pose gait_pose(const body::Pose& base, float height, float speed, float distance);

}  // namespace sim
