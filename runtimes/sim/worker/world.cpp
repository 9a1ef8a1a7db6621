/*
 * Turns each person's scripted steps into a list of timed segments once, at construction, and then
 * answers questions about any moment by looking those segments up. The constructor lays segments
 * end to end and tracks the pose each step leaves behind, so the next step starts from it. Pose
 * queries wrap the time into one cycle, find the segment and interpolate inside it, while the
 * ground truth walks the first person's segments again. Both query paths only read what the
 * constructor built.
 */
#include "runtimes/sim/worker/world.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "body/rotation.h"

namespace sim {
namespace {

constexpr float kTurnWhileWalking_s = 0.4f;  // heading change at the start of a walk that follows a walk
constexpr float kStandingTurn_s = 0.8f;      // default turn into a walk from a posture

// Clamps s to 0..1 and eases it with zero slope at both ends, so 0.25 gives about 0.16. Callers
// may pass a ratio beyond 1 and get the finished state.
float smoothstep(double s) {
    s = std::clamp(s, 0.0, 1.0);
    return static_cast<float>(s * s * (3.0 - 2.0 * s));
}

}  // namespace

body::Pose gait_pose(const body::Pose& base, float height, float speed, float distance) {
    const float step = 0.4f * height * std::sqrt(speed / 1.4f);
    const float leg = 0.53f * height;
    // Half a step over the leg length is the sine of the hip swing. Height 1.75 and speed 1.4 give
    // a 0.7 m step and about 22 degrees. The 0.9 cap keeps asin inside its domain.
    const float amplitude = std::asin(std::min(0.9f, step / (2.0f * leg))) / body::kDegToRad;
    // One full gait cycle covers two steps, 1.4 m in that example. Phase depends on distance, not
    // time, so the feet keep pace with the ground.
    const float phase = 2.0f * std::numbers::pi_v<float> * distance / (2.0f * step);
    const float s = std::sin(phase), c = std::cos(phase);
    body::Pose p = base;
    p.left.hip_flexion += amplitude * s;
    p.right.hip_flexion -= amplitude * s;
    // The swinging leg bends its knee to clear the floor.
    p.left.knee += 5.0f + 55.0f * std::max(0.0f, c) * std::max(0.0f, c);
    p.right.knee += 5.0f + 55.0f * std::max(0.0f, -c) * std::max(0.0f, -c);
    p.left.shoulder_flexion -= 15.0f * s;
    p.right.shoulder_flexion += 15.0f * s;
    p.left.elbow += 15.0f;
    p.right.elbow += 15.0f;
    return p;
}

WorldSim::WorldSim(Scenario scenario) : scenario_(std::move(scenario)) {
    using Kind = Segment::Kind;
    for (const PersonScript& person : scenario_.people) {
        std::vector<Segment> segs;
        body::Pose cur;
        cur.x = person.x;
        cur.z = person.z;
        cur.heading = person.heading;
        // A person starts in the first step's posture, without a transition.
        bool present = false;
        bool prev_walk = false;
        float walked = 0;
        double t = 0;
        auto add = [&](Kind kind, double duration, const body::Pose& from, const body::Pose& to, const Step& step) {
            Segment s;
            s.kind = kind;
            s.t0 = t;
            s.t1 = t + duration;
            s.from = from;
            s.to = to;
            // The address is taken from scenario_, not from a local copy, so it outlives the
            // constructor.
            s.step = &step;
            segs.push_back(s);
            t += duration;
            // The pointer holds only until the next add, which may reallocate segs.
            return &segs.back();
        };
        for (const Step& step : person.steps) {
            switch (step.kind) {
            case StepKind::Posture: {
                body::Pose target = step.pose;
                target.x = step.has_position ? step.pose.x : cur.x;
                target.z = step.has_position ? step.pose.z : cur.z;
                target.heading = step.has_heading ? step.pose.heading : cur.heading;
                if (!present)
                    cur = target;
                else if (step.transition_s > 0)
                    add(Kind::Blend, step.transition_s, cur, target, step);
                if (step.hold_s > 0)
                    add(Kind::Hold, step.hold_s, target, target, step);
                cur = target;
                present = true;
                prev_walk = false;
                break;
            }
            case StepKind::Walk: {
                const float dx = step.to_x - cur.x, dz = step.to_z - cur.z;
                const float dist = std::sqrt(dx * dx + dz * dz);
                body::Pose base = step.pose;
                base.x = cur.x;
                base.z = cur.z;
                // Heading 0 faces +z and 90 faces +x. A walk of no length has no direction, so the
                // old heading stays.
                base.heading = dist > 1e-4f ? std::atan2(dx, dz) / body::kDegToRad : cur.heading;
                if (!present)
                    cur = base;
                // A negative transition_s selects the default: no separate turn after another walk
                // or on appearing, otherwise the standing turn.
                const float transition =
                    step.transition_s >= 0 ? step.transition_s : (prev_walk || !present ? 0.0f : kStandingTurn_s);
                if (present && transition > 0)
                    add(Kind::Blend, transition, cur, base, step);
                // Consecutive walks keep adding to walked, so the stride continues across a corner
                // instead of restarting.
                if (!prev_walk)
                    walked = 0;
                if (dist > 1e-4f) {
                    body::Pose end = base;
                    end.x = step.to_x;
                    end.z = step.to_z;
                    Segment* s = add(Kind::Walk, dist / step.speed, base, end, step);
                    s->speed = step.speed;
                    s->walked_before = walked;
                    // After a Blend the turn is already done, so the walk starts on its final
                    // heading. Without one, it starts from the previous heading and turns on the
                    // move.
                    s->turn_from = transition > 0 ? base.heading : cur.heading;
                    walked += dist;
                    // Stores the mid-stride pose at the end of the path, so a following Blend
                    // starts from what was last shown.
                    cur = gait_pose(end, person.height, step.speed, walked);
                } else {
                    cur = base;
                }
                present = true;
                prev_walk = true;
                break;
            }
            case StepKind::Absent:
                // The position in cur survives the absence, and clearing present makes the person
                // reappear without a Blend.
                add(Kind::Absent, step.hold_s, cur, cur, step);
                present = false;
                prev_walk = false;
                break;
            }
        }
        cycle_s_ = std::max(cycle_s_, t);
        timelines_.push_back(std::move(segs));
    }
}

const std::vector<WorldSim::Segment>& WorldSim::timeline(int person) const {
    return timelines_.at(static_cast<std::size_t>(person));
}

std::vector<PersonState> WorldSim::people_at(double t_seconds) const {
    std::vector<PersonState> people;
    // Negative times count as 0, and a time equal to the cycle wraps to 0. With a 10 s cycle, 23.5
    // becomes 3.5.
    const double tc = cycle_s_ > 0 ? std::fmod(std::max(0.0, t_seconds), cycle_s_) : 0.0;
    for (std::size_t i = 0; i < timelines_.size(); ++i) {
        const auto& segs = timelines_[i];
        if (segs.empty())
            continue;
        // The segment that holds tc; past the end a person stays in the last state.
        auto it = std::upper_bound(segs.begin(), segs.end(), tc, [](double t, const Segment& s) { return t < s.t1; });
        // A time on a boundary belongs to the later segment, and zero-length segments are passed
        // over.
        double local = tc;
        if (it == segs.end()) {
            it = std::prev(segs.end());
            local = it->t1;
        }
        const Segment& s = *it;
        const float height = scenario_.people[i].height;
        body::Pose pose;
        switch (s.kind) {
        case Segment::Kind::Absent: continue;
        case Segment::Kind::Hold: pose = s.to; break;
        case Segment::Kind::Blend:
            pose = body::blend(s.from, s.to, smoothstep(s.t1 > s.t0 ? (local - s.t0) / (s.t1 - s.t0) : 1.0));
            break;
        case Segment::Kind::Walk: {
            const double duration = s.t1 - s.t0;
            const float frac = duration > 0 ? static_cast<float>((local - s.t0) / duration) : 1.0f;
            body::Pose base = s.from;
            base.x = s.from.x + (s.to.x - s.from.x) * frac;
            base.z = s.from.z + (s.to.z - s.from.z) * frac;
            const float turn = smoothstep((local - s.t0) / kTurnWhileWalking_s);
            // remainder picks the shorter way round: from 170 to -170 the difference is 20, not
            // -340, and the turn ends at 190, the same direction.
            base.heading = s.turn_from + std::remainder(s.from.heading - s.turn_from, 360.0f) * turn;
            pose = gait_pose(base, height, s.speed, s.walked_before + static_cast<float>(local - s.t0) * s.speed);
            break;
        }
        }
        PersonState p;
        // Absent people are left out of the result, so its positions don't match scenario indices
        // and the index must be stored.
        p.person = static_cast<int>(i);
        p.height = height;
        p.pose = pose;
        p.joints = body::pose_joints(body::dimensions_for_height(height), pose);
        people.push_back(p);
    }
    return people;
}

std::vector<ExpectedSpan> WorldSim::expected_spans(double duration_seconds) const {
    std::vector<ExpectedSpan> spans;
    if (timelines_.empty() || cycle_s_ <= 0)
        return spans;
    for (double offset = 0; offset < duration_seconds; offset += cycle_s_) {
        for (const Segment& s : timelines_.front()) {
            // A Blend points to its step too, but the body is still between postures then, so it
            // yields no span.
            if (!s.step->owas || (s.kind != Segment::Kind::Hold && s.kind != Segment::Kind::Walk))
                continue;
            // Cuts the last cycle at the requested duration. With a 10 s cycle and 23 s asked, a
            // segment from 2 to 5 ends its third span at 23, not 25.
            const double a = offset + s.t0, b = std::min(offset + s.t1, duration_seconds);
            if (a >= b)
                continue;
            spans.push_back({static_cast<std::int64_t>(std::llround(a * 1000.0)),
                             static_cast<std::int64_t>(std::llround(b * 1000.0)), *s.step->owas});
        }
    }
    return spans;
}

}  // namespace sim
