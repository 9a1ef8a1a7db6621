// How well our depth tracker follows the simulated worker: every built-in
// scenario and a few held-out ones that no test tunes on, each seen by the
// simulated sensor with a real sensor's depth noise. Reports per scenario the
// share of frames tracked, the joint position error against the simulator's
// own skeletons, the OWAS codes' agreement at 5 observations a second and the
// tracker's time per frame; then the error per joint over the frames that
// show the worker from the front at 2 to 3.5 m.
//
// usage: bodytrack_eval [--seconds S] [--only NAME]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/eval_support.h"
#include "body/rotation.h"
#include "bodytrack/body_tracker.h"
#include "runtimes/sim/worker/scenario_source.h"

namespace {

using eval::codes_of;
using eval::mean;
using eval::p95;

// Parsed in main before the first scenario runs, so a text that does not parse ends the program
// even when --only names a different scenario.
constexpr std::string_view kHeldOut[] = {
    R"(scenario held-out-short-near
description A short worker close to the sensor.
person worker height=1.60 x=0.2 z=-2.2 heading=0
posture upright hold=3 l_shoulder_abduction=10 r_shoulder_abduction=10 l_elbow=15 r_elbow=15
posture reach transition=1.5 hold=4 trunk_flexion=30 l_shoulder_flexion=80 r_shoulder_flexion=40 l_elbow=10 r_elbow=50
posture left-up transition=1.5 hold=4 l_shoulder_flexion=150 l_elbow=30 r_shoulder_abduction=20
posture crouch transition=2 hold=4 trunk_flexion=25 l_hip_flexion=80 r_hip_flexion=80 l_knee=90 r_knee=90 l_shoulder_flexion=40 r_shoulder_flexion=40
posture upright transition=2 hold=3
)",
    R"(scenario held-out-tall-far
description A tall worker far from the sensor, turned a little.
person worker height=1.92 x=-0.4 z=-3.4 heading=15
posture upright hold=3 l_shoulder_abduction=5 r_shoulder_abduction=5 l_elbow=10 r_elbow=10
posture lean transition=1.5 hold=4 trunk_lateral=-25 r_shoulder_abduction=40 l_elbow=20
posture twist transition=1.5 hold=4 trunk_torsion=-30 l_shoulder_flexion=60 l_elbow=30
posture arms-up transition=1.5 hold=4 l_shoulder_flexion=170 r_shoulder_flexion=170 l_elbow=15 r_elbow=15
posture kneel transition=2.5 hold=5 l_hip_flexion=70 l_knee=160 l_ankle=170 r_hip_flexion=84 r_knee=0 r_ankle=-20 l_shoulder_flexion=30 r_shoulder_flexion=30
posture upright transition=2.5 hold=3
)",
    R"(scenario held-out-palletising
description A worker stacking boxes from a conveyor onto a pallet beside him.
person worker height=1.78 x=0.1 z=-2.6 heading=0
posture upright hold=2 l_elbow=20 r_elbow=20
posture take transition=1.2 hold=1.5 heading=-35 trunk_flexion=15 l_shoulder_flexion=60 r_shoulder_flexion=60 l_elbow=40 r_elbow=40
posture hold-box transition=1 hold=1 heading=0 l_shoulder_flexion=35 r_shoulder_flexion=35 l_elbow=90 r_elbow=90
posture place-low transition=1.5 hold=2 heading=50 trunk_flexion=65 trunk_torsion=15 l_hip_flexion=40 r_hip_flexion=40 l_knee=35 r_knee=35 l_shoulder_flexion=70 r_shoulder_flexion=70 l_elbow=25 r_elbow=25
posture take transition=1.5 hold=1.5
posture place-high transition=1.5 hold=2 heading=40 l_shoulder_flexion=125 r_shoulder_flexion=115 l_elbow=30 r_elbow=35
posture take transition=1.5 hold=1.5
posture place-squat transition=2 hold=2.5 heading=55 trunk_flexion=35 l_hip_flexion=95 r_hip_flexion=95 l_knee=110 r_knee=110 l_ankle=-15 r_ankle=-15 l_shoulder_flexion=55 r_shoulder_flexion=55 l_elbow=20 r_elbow=20
posture upright transition=2 hold=2 heading=0
)",
    R"(scenario held-out-tall-inspector
description A tall inspector kneeling on his right knee to look under a machine.
person worker height=2.00 x=-0.2 z=-3.0 heading=-20
posture upright hold=3 l_elbow=10 r_elbow=10
posture kneel-right transition=2.5 hold=5 r_hip_flexion=65 r_knee=155 r_ankle=165 l_hip_flexion=85 l_knee=5 l_ankle=-20 trunk_flexion=8 l_elbow=40 r_elbow=40 l_shoulder_flexion=30 r_shoulder_flexion=20
posture look-under transition=1.5 hold=4 like=kneel-right trunk_flexion=55 trunk_lateral=10 r_shoulder_flexion=75 r_elbow=15 neck_flexion=25
posture point-up transition=1.5 hold=3 like=kneel-right trunk_flexion=5 l_shoulder_flexion=150 l_elbow=10
posture upright transition=2.5 hold=2
posture from-behind transition=1.5 hold=4 heading=170 r_shoulder_flexion=115 r_elbow=20
posture upright transition=1.5 hold=2 heading=-20
)",
};

// A worker's proportions against the simulator's standard ones of his
// height: legs longer at the trunk's cost (the standing height stays), arms.
struct Proportions {
    // Factors on the standard lengths, 1 leaving them as they are: legs = 1.08 means 8 % longer,
    // arms = 0.92 means 8 % shorter.
    float legs = 1, arms = 1;
    // The exact comparison holds because the factors come from literals, not from arithmetic. main
    // poses the joints anew only when this is false.
    bool standard() const { return legs == 1 && arms == 1; }
};

// The legs go first because dimensions_with_legs builds the whole body from the height; the arm
// factor then scales that result. Upper arm and forearm take the same factor, so 0.92 shortens
// both by 8 % and leaves their ratio unchanged.
body::BodyDimensions proportioned(float height, const Proportions& p) {
    body::BodyDimensions d = bodytrack::dimensions_with_legs(height, p.legs);
    d.upper_arm *= p.arms;
    d.forearm *= p.arms;
    return d;
}

// One row of the printed table. main moves the scenario out when it runs the case, so a case can
// be run only once; name, view and shape stay usable afterwards.
struct Case {
    std::string name;
    sim::Scenario scenario;
    sim::SensorView view;
    Proportions shape;  // the worker's
};

// Distances in metres, turned into centimetres only when printed. Each error is stored twice, in
// the pool and under its joint, so the pool's size is the sum of the joints' sizes.
struct Errors {
    std::vector<float> all;
    std::array<std::vector<float>, NUI_SKELETON_POSITION_COUNT> joint;
    // j must be a joint index from 0 to NUI_SKELETON_POSITION_COUNT - 1; it is not checked here.
    void add(int j, float e) {
        all.push_back(e);
        joint[static_cast<std::size_t>(j)].push_back(e);
    }
};

geometry::TVector3f at(const Vector4& v) { return {v.x, v.y, v.z}; }

// Averages, in metres, over the joints that neither skeleton marks as not tracked; inferred joints
// count too. With no such joint in common it returns 0, so 0 can also mean that nothing was
// compared. Only the trace line uses it.
float mean_joint_error_of(const NUI_SKELETON_DATA& a, const NUI_SKELETON_DATA& b) {
    float sum = 0;
    int n = 0;
    for (std::size_t j = 0; j < a.SkeletonPositions.size(); ++j)
        if (a.eSkeletonPositionTrackingState[j] != NUI_SKELETON_POSITION_NOT_TRACKED &&
            b.eSkeletonPositionTrackingState[j] != NUI_SKELETON_POSITION_NOT_TRACKED) {
            sum += geometry::distancef(at(a.SkeletonPositions[j]), at(b.SkeletonPositions[j]));
            ++n;
        }
    return n > 0 ? sum / static_cast<float>(n) : 0.0f;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 0, start_s = 0;
    bool trace = false;
    std::string only;
    // Options come in pairs of name and value. --trace therefore needs a value such as 1, a last
    // argument without a partner is ignored, and an unknown name is skipped together with its
    // value.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::atof(argv[i + 1]);
        else if (std::strcmp(argv[i], "--only") == 0)
            only = argv[i + 1];
        else if (std::strcmp(argv[i], "--from") == 0)
            start_s = std::atof(argv[i + 1]);
        else if (std::strcmp(argv[i], "--trace") == 0)
            trace = std::atoi(argv[i + 1]) != 0;
    }
    std::vector<Case> cases;
    sim::SensorView front;
    front.skeleton_enabled = true;
    for (const std::string& name : sim::builtin_scenario_names())
        cases.push_back({name, *sim::builtin_scenario(name), front, {}});
    for (std::string_view text : kHeldOut) {
        auto s = sim::parse_scenario(text);
        if (!s) {
            std::fprintf(stderr, "%s\n", s.error.text().c_str());
            return 1;
        }
        cases.push_back({s.value->name, *s.value, front, {}});
    }
    // The work cycle again from a higher sensor looking down.
    sim::SensorView high = front;
    high.height = 1.4f;
    high.tilt_deg = -12;
    // --only looks for a part of the name, so "--only work-cycle" runs this case as well as the
    // built-in scenario. The tilt keeps its frames out of the front view statistics.
    cases.push_back({"work-cycle, sensor 1.4 m tilted -12", *sim::builtin_scenario("work-cycle"), high, {}});
    // The palletising worker with legs 8 % longer (his trunk as much shorter)
    // and arms 8 % shorter than the simulator's proportions: the scenario
    // format has none, so his joints are posed here.
    for (const Case& c : std::vector<Case>(cases))
        if (c.name == "held-out-palletising")
            cases.push_back({"held-out-other-proportions", c.scenario, front, {1.08f, 0.92f}});

    // Gathers over the cases that run, while the errors inside the loop start empty for each case.
    Errors front_errors;
    std::printf("%-36s %7s %8s %9s %8s %8s %9s\n", "scenario", "frames", "tracked", "mean cm", "p95 cm", "OWAS %",
                "ms/frame");
    for (Case& c : cases) {
        if (!only.empty() && c.name.find(only) == std::string::npos)
            continue;
        // Takes the scenario out of the case, which is why the loop variable is not const.
        const sim::WorldSim world(std::move(c.scenario));
        // --seconds sets the end time in the scenario, not the length measured: --from 5 --seconds
        // 8 covers 3 seconds. Zero, or text that is not a number, means the whole cycle.
        const double duration = seconds > 0 ? seconds : world.cycle_seconds();
        sim::SensorRenderer renderer;
        sim::SensorModel truth_model(sim::NoiseSettings{0, 0, 1});
        // A new tracker for each case, so nothing it has learned about one worker carries over to
        // the next scenario.
        bodytrack::BodyTracker tracker;
        tracker.set_joint_offsets(nullptr);
        tracker.set_part_forest(eval::part_forest());
        std::vector<std::uint16_t> depth;
        recording::Recording truth_rec, track_rec;
        Errors errors;
        double tracker_ms = 0;
        long frames = 0, seen = 0, tracked = 0;
        const sim::Camera camera = sim::camera_for(c.view);
        // Whole milliseconds keep the steps exact, and the end is excluded: a duration of 1 s
        // gives t_ms = 0, 33, ... 990, which is 31 frames.
        for (auto t_ms = static_cast<std::int64_t>(start_s * 1000); t_ms < static_cast<std::int64_t>(duration * 1000);
             t_ms += 33) {
            auto people = world.people_at(static_cast<double>(t_ms) / 1000.0);
            // Must come before skeleton_frame, so that the truth is taken from the altered joints.
            // Height and pose stay as the scenario gives them; only person 0 is posed anew.
            if (!people.empty() && !c.shape.standard())
                people.front().joints =
                    body::pose_joints(proportioned(people.front().height, c.shape), people.front().pose);
            NUI_SKELETON_FRAME truth, got;
            // Has to run before the depth is rendered, because the next call draws the shapes that
            // truth_model holds.
            truth_model.skeleton_frame(t_ms, c.view, people, renderer, truth);
            sim::render_sensor_depth(renderer, c.view, sim::Room{}, truth_model.shapes(), 1, t_ms, depth);
            // The clock runs around produce alone; simulating the worker and rendering the depth
            // do not count as tracker time.
            const auto start = std::chrono::steady_clock::now();
            tracker.produce({depth.data(), 640, 480, 1280, true, t_ms}, got);
            tracker_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            ++frames;
            // Both recordings get a frame at every step with the same time stamp, even when the
            // tracker finds nobody. The continue statements below must stay after these two lines,
            // or the recordings would differ in length.
            truth_rec.frames.push_back(recording::record_frame(1, t_ms, truth));
            track_rec.frames.push_back(recording::record_frame(1, t_ms, got));

            // The worker: person 0, in the truth's first tracked slot.
            const NUI_SKELETON_DATA* want = nullptr;
            // The lowest tracking ID wins, whatever its slot: with ID 7 in slot 0 and ID 3 in slot
            // 2, slot 2 is taken.
            for (const NUI_SKELETON_DATA& d : truth.SkeletonData)
                if (d.eTrackingState == NUI_SKELETON_TRACKED &&
                    (want == nullptr || d.dwTrackingID < want->dwTrackingID))
                    want = &d;
            // A frame whose truth has no tracked skeleton does not count against the tracker, but
            // it stays in the frame count and in the time per frame.
            if (want == nullptr)
                continue;
            ++seen;
            const NUI_SKELETON_DATA* best = nullptr;
            // A tracked skeleton matches only when its position is less than 0.5 m from the truth,
            // and the nearest one wins. With candidates at 0.7 m and 0.3 m the second is taken;
            // with the 0.7 m one alone the worker counts as lost.
            float best_d = 0.5f;
            for (const NUI_SKELETON_DATA& d : got.SkeletonData)
                if (d.eTrackingState == NUI_SKELETON_TRACKED) {
                    const float dist = geometry::distancef(at(d.Position), at(want->Position));
                    if (dist < best_d) {
                        best_d = dist;
                        best = &d;
                    }
                }
            // A lost frame lowers the tracked share but adds no joint error, so the error columns
            // have to be read together with that share.
            if (best == nullptr)
                continue;
            ++tracked;
            const sim::PersonState& worker = people.front();
            const geometry::TVector3f pelvis = sim::world_to_skeleton(camera, worker.joints[0]);
            const float h = worker.pose.heading * body::kDegToRad;
            // The point one metre ahead of the sensor's own position along the worker's heading.
            // In the sensor's coordinates, whose origin is the sensor, it serves as the direction
            // he faces; z is near -1 when he faces the sensor.
            const geometry::TVector3f fwd =
                sim::world_to_skeleton(camera, camera.position + geometry::TVector3f{std::sin(h), 0, std::cos(h)});
            // For a level sensor looking straight at the worker, -0.85 allows a turn of about 31
            // degrees: a heading of 15 gives -0.97 and counts, 35 gives -0.82 and does not.
            const bool frontal = fwd.z < -0.85f && pelvis.z >= 2.0f && pelvis.z <= 3.5f && c.view.tilt_deg == 0;
            // Frames are 33 ms apart, so exactly one falls in the first 33 ms of each half second:
            // 0, 528, 1023 and so on. It is printed only if the worker was matched.
            if (trace && t_ms % 500 < 33) {
                // best points into got.SkeletonData, so the difference is its slot, the index
                // model_in_slot is asked for.
                const auto slot = static_cast<int>(best - got.SkeletonData.data());
                const bodytrack::BodyModel* m = tracker.model_in_slot(slot);
                const body::Pose& w = worker.pose;
                // Truth and fit list their angles in the same order, with left before right at
                // each slash. Without a model in the slot the fit shows zeros; err is in
                // centimetres.
                std::printf(
                    "%6.2f truth h%5.0f tf%4.0f tl%4.0f tt%4.0f kn%4.0f/%4.0f hf%4.0f/%4.0f sf%4.0f/%4.0f | "
                    "fit h%5.0f tf%4.0f tl%4.0f tt%4.0f kn%4.0f/%4.0f hf%4.0f/%4.0f sf%4.0f/%4.0f dy%5.2f "
                    "H%4.2f err %.1f\n",
                    static_cast<double>(t_ms) / 1000.0, static_cast<double>(w.heading),
                    static_cast<double>(w.trunk_flexion), static_cast<double>(w.trunk_lateral),
                    static_cast<double>(w.trunk_torsion), static_cast<double>(w.left.knee),
                    static_cast<double>(w.right.knee), static_cast<double>(w.left.hip_flexion),
                    static_cast<double>(w.right.hip_flexion), static_cast<double>(w.left.shoulder_flexion),
                    static_cast<double>(w.right.shoulder_flexion), m ? static_cast<double>(m->pose.heading) : 0.0,
                    m ? static_cast<double>(m->pose.trunk_flexion) : 0.0,
                    m ? static_cast<double>(m->pose.trunk_lateral) : 0.0,
                    m ? static_cast<double>(m->pose.trunk_torsion) : 0.0,
                    m ? static_cast<double>(m->pose.left.knee) : 0.0, m ? static_cast<double>(m->pose.right.knee) : 0.0,
                    m ? static_cast<double>(m->pose.left.hip_flexion) : 0.0,
                    m ? static_cast<double>(m->pose.right.hip_flexion) : 0.0,
                    m ? static_cast<double>(m->pose.left.shoulder_flexion) : 0.0,
                    m ? static_cast<double>(m->pose.right.shoulder_flexion) : 0.0, m ? static_cast<double>(m->dy) : 0.0,
                    m ? static_cast<double>(m->height) : 0.0,
                    100.0 * static_cast<double>(mean_joint_error_of(*want, *best)));
            }
            // A joint missing from either skeleton is left out, so joints can have different
            // numbers of samples.
            for (int j = 0; j < NUI_SKELETON_POSITION_COUNT; ++j) {
                const auto ju = static_cast<std::size_t>(j);
                if (want->eSkeletonPositionTrackingState[ju] == NUI_SKELETON_POSITION_NOT_TRACKED ||
                    best->eSkeletonPositionTrackingState[ju] == NUI_SKELETON_POSITION_NOT_TRACKED)
                    continue;
                const float e = geometry::distancef(at(best->SkeletonPositions[ju]), at(want->SkeletonPositions[ju]));
                errors.add(j, e);
                if (frontal)
                    front_errors.add(j, e);
            }
        }
        const auto want_codes = codes_of(truth_rec);
        const auto got_codes = codes_of(track_rec);
        std::size_t agree = 0;
        // Observations are paired by their place in the two lists; those beyond the shorter list
        // are not judged.
        const std::size_t n = std::min(want_codes.size(), got_codes.size());
        for (std::size_t k = 0; k < n; ++k) {
            const bool same = eval::same_posture(want_codes[k], got_codes[k]);
            agree += same;
            if (trace && !same)
                std::printf("observation %zu: truth %d%d%d tracked %d%d%d\n", k + 1, want_codes[k].espalda,
                            want_codes[k].brazos, want_codes[k].piernas, got_codes[k].espalda, got_codes[k].brazos,
                            got_codes[k].piernas);
        }
        // The share is of the frames that show the worker: 300 frames, 290 seen and 261 tracked
        // print 90.0 %, not 87.0 %.
        std::printf("%-36s %7ld %7.1f%% %9.1f %8.1f %7.1f%% %9.2f\n", c.name.c_str(), frames,
                    seen > 0 ? 100.0 * static_cast<double>(tracked) / static_cast<double>(seen) : 0.0,
                    100 * mean(errors.all), 100 * p95(errors.all),
                    n > 0 ? 100.0 * static_cast<double>(agree) / static_cast<double>(n) : 0.0,
                    tracker_ms / static_cast<double>(std::max(1L, frames)));
    }
    // Counts joint positions, not frames: one matched frame adds up to 20.
    std::printf("\nfront view at 2 to 3.5 m: %zu joint positions, mean %.1f cm, p95 %.1f cm\n", front_errors.all.size(),
                100 * mean(front_errors.all), 100 * p95(front_errors.all));
    std::printf("%-16s %8s %8s\n", "joint", "mean cm", "p95 cm");
    for (std::size_t j = 0; j < front_errors.joint.size(); ++j)
        std::printf("%-16s %8.1f %8.1f\n", eval::kJointNames[j], 100 * mean(front_errors.joint[j]),
                    100 * p95(front_errors.joint[j]));
    // Large errors do not change the exit status; the numbers are for reading, not a pass or fail.
    return 0;
}
