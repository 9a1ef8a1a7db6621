#include "bodytrack/body_tracker.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

#include "body/rotation.h"

namespace bodytrack {
namespace {

constexpr int kW = WorkImage::kWidth, kH = WorkImage::kHeight;
constexpr std::size_t kMaxPoints = 700;
constexpr int kFloorRefitFrames = 30;
constexpr int kHeightFrames = 15;        // frames over which the height is measured in any pose
constexpr float kUprightMargin = 0.03f;  // head top against a standing one: upright
constexpr float kHeadReach = 0.08f;      // of the height: points around the head that may be its top
constexpr std::size_t kHeadTopRank = 3;  // the head's top: this many points may lie above it
// A fit this poor starts again from the standard poses.
constexpr float kLostMeanError = 0.035f, kLostOutliers = 0.15f;
constexpr int kRestartGap = 10;
// A start at a greater height than measured must beat the others by this
// factor of cost: a height, once taken, is never given back.
constexpr float kClearlyBetter = 0.5f, kTallerSeated = 0.05f;
// Points this far from the body, this many of them, are a limb to look for.
constexpr float kUnexplained = 0.08f, kLimbOutliers = 0.03f;
constexpr int kLimbPoints = 12;
constexpr int kAlternativeEvery = 3;
// Of the last frame's motion, how much a start for this frame carries on.
constexpr float kCarryOn = 0.5f;
// An arm with fewer points than this has no depth of its own (behind the
// body, seen from behind); it goes on moving as it last moved while seen, for
// up to this many frames, wherever the depth has nothing against it.
constexpr int kHiddenArmPoints = 8;
constexpr int kHiddenArmFrames = 30;
constexpr float kArmRateSmoothing = 0.5f;  // of each frame's change taken into the rate
// Degrees a frame: a larger change is the fit taking the arm elsewhere (a
// rescue), not the arm's motion; a smaller rate is no motion worth following.
constexpr float kArmMoveAtMost = 10, kArmMoveAtLeast = 0.5f;
// Hand pixels this far from both of the body's hands are a hand it lost,
// looked for when this share of the points lies off the body; every
// kPartStride-th pixel of the person is classified.
constexpr float kHandAway = 0.15f, kHandOutliers = 0.015f;
constexpr int kPartStride = 2;
constexpr float kMatchDistance = 0.7f;
// A person that has not moved this far, nor grown or shrunk by this share,
// since first seen, and whose fit has left this mean point distance on
// average over this many frames, is a still object the size of a person (a
// cabinet, a coat on a stand): people who stand still are fitted well.
constexpr float kMovedAtLeast = 0.05f, kResizedAtLeast = 0.1f;
constexpr float kObjectFitError = 0.025f;
constexpr int kObjectFrames = 30;
// Legs measured at the top of the gap between them: only in frames fitted
// this well, in a pose this near standing straight, seen this square from the
// front or behind; taken once this many frames are measured. Thighs that
// touch and clothes close the gap below the crotch (on real people 10 to 25
// cm below it), so the gap only shows legs longer than the standard ones, and
// only beyond the band.
constexpr float kLegFitError = 0.02f, kLegFitOutliers = 0.05f;
constexpr float kLegUpright = 10;  // degrees of trunk and hip flexion, lateral bend, twist, knee
constexpr float kLegFacing = 0.87f;
constexpr std::size_t kLegFrames = 15, kLegFramesKept = 90;
constexpr float kLegStandardBand = 0.02f, kLegLongest = 1.12f;
// Facing-away test with hysteresis, as a sensor labels a person seen from behind.
constexpr float kMirrorOn = 0.3f, kMirrorOff = -0.1f;

// Each limb is a run of four joints and the right limb directly follows its left one, so left
// shoulder 4 and right shoulder 8 swap by adding or taking 4. Joints on the body's axis map to
// themselves.
int mirror_joint(int j) {
    if ((j >= NUI_SKELETON_POSITION_SHOULDER_LEFT && j <= NUI_SKELETON_POSITION_HAND_LEFT) ||
        (j >= NUI_SKELETON_POSITION_HIP_LEFT && j <= NUI_SKELETON_POSITION_FOOT_LEFT))
        return j + 4;
    if ((j >= NUI_SKELETON_POSITION_SHOULDER_RIGHT && j <= NUI_SKELETON_POSITION_HAND_RIGHT) ||
        (j >= NUI_SKELETON_POSITION_HIP_RIGHT && j <= NUI_SKELETON_POSITION_FOOT_RIGHT))
        return j - 4;
    return j;
}

bool seated_joint(int j) { return j >= NUI_SKELETON_POSITION_SHOULDER_CENTER && j <= NUI_SKELETON_POSITION_HAND_RIGHT; }

body::Pose seated_pose() {
    body::Pose seated;
    seated.left.shoulder_abduction = seated.right.shoulder_abduction = 8;
    seated.left.hip_flexion = seated.right.hip_flexion = 90;
    seated.left.knee = seated.right.knee = 90;
    seated.left.shoulder_flexion = seated.right.shoulder_flexion = 30;
    seated.left.elbow = seated.right.elbow = 45;
    return seated;
}

// The standard poses a lost fit starts again from.
std::vector<body::Pose> standard_poses() {
    std::vector<body::Pose> poses;
    body::Pose stand;
    stand.left.shoulder_abduction = stand.right.shoulder_abduction = 8;
    stand.left.elbow = stand.right.elbow = 10;
    poses.push_back(stand);
    body::Pose bend = stand;
    bend.trunk_flexion = 45;
    bend.left.shoulder_flexion = bend.right.shoulder_flexion = 60;
    poses.push_back(bend);
    body::Pose squat = stand;
    squat.trunk_flexion = 35;
    squat.left.hip_flexion = squat.right.hip_flexion = 100;
    squat.left.knee = squat.right.knee = 110;
    squat.left.shoulder_flexion = squat.right.shoulder_flexion = 50;
    poses.push_back(squat);
    body::Pose kneel = stand;
    kneel.trunk_flexion = 30;
    kneel.left.knee = kneel.right.knee = 95;
    kneel.left.ankle = kneel.right.ankle = 170;
    kneel.left.shoulder_flexion = kneel.right.shoulder_flexion = 45;
    poses.push_back(kneel);
    body::Pose one_knee = stand;
    one_knee.left.hip_flexion = 70;
    one_knee.left.knee = 160;
    one_knee.left.ankle = 170;
    one_knee.right.hip_flexion = 84;
    one_knee.right.ankle = -20;
    one_knee.left.shoulder_flexion = one_knee.right.shoulder_flexion = 30;
    poses.push_back(one_knee);
    body::Pose up = stand;
    up.left.shoulder_flexion = up.right.shoulder_flexion = 165;
    up.left.elbow = up.right.elbow = 25;
    poses.push_back(up);
    poses.push_back(seated_pose());  // last: placed by its centre
    return poses;
}

// Where the body would be had it kept on with part of its motion from before to now.
BodyModel ahead(const BodyModel& before, const BodyModel& now) {
    BodyModel m = now;
    m.pose = body::blend(before.pose, now.pose, 1.0f + kCarryOn);
    m.dy = now.dy + kCarryOn * (now.dy - before.dy);
    return m;
}

// Starts near a pose that the fit cannot reach from a local minimum: the
// whole body turned to where the shoulders face, the arms lowered, the legs
// straightened, and plain standing there.
std::vector<BodyModel> alternatives(const BodyModel& m) {
    // Moves the torsion into the heading, so the shoulders keep their direction: heading 10 with
    // torsion 30 becomes heading 40 with torsion 0.
    BodyModel turned = m;
    turned.pose.heading += m.pose.trunk_torsion;
    turned.pose.trunk_torsion = turned.pose.trunk_lateral = 0;
    BodyModel lowered = m;
    BodyModel straight = m;
    for (int side = 0; side < 2; ++side) {
        body::LimbAngles& arm = side == 0 ? lowered.pose.left : lowered.pose.right;
        arm.shoulder_flexion = 0;
        arm.shoulder_abduction = 8;
        arm.elbow = 10;
        body::LimbAngles& leg = side == 0 ? straight.pose.left : straight.pose.right;
        leg.hip_flexion = leg.hip_abduction = leg.knee = leg.ankle = 0;
    }
    // The whole pose is replaced, so place and heading are put back; height and floor lift lie
    // outside the pose and survive the copy.
    BodyModel standing = m;
    standing.pose = standard_poses().front();
    standing.pose.x = m.pose.x;
    standing.pose.z = m.pose.z;
    standing.pose.heading = turned.pose.heading;
    return {turned, lowered, straight, standing};
}

std::array<float, 3> arm_angles(const BodyModel& m, int arm) {
    const body::LimbAngles& l = arm == 0 ? m.pose.left : m.pose.right;
    return {l.shoulder_flexion, l.shoulder_abduction, l.elbow};
}

bool moving(const std::array<float, 3>& rate) {
    return std::any_of(rate.begin(), rate.end(), [](float r) { return std::abs(r) >= kArmMoveAtLeast; });
}

// The model with one arm moved on by a frame's change, within the joints' ranges.
BodyModel arm_moved_on(const BodyModel& m, int arm, const std::array<float, 3>& rate) {
    BodyModel out = m;
    body::LimbAngles& l = arm == 0 ? out.pose.left : out.pose.right;
    l.shoulder_flexion = std::clamp(l.shoulder_flexion + rate[0], -60.0f, 185.0f);
    l.shoulder_abduction = std::clamp(l.shoulder_abduction + rate[1], -20.0f, 150.0f);
    l.elbow = std::clamp(l.elbow + rate[2], 0.0f, 150.0f);
    return out;
}

Vector4 to_vector4(TVector3f v) { return {v.x, v.y, v.z, 1.0f}; }

struct Range {
    float near_m, far_m;
};

// Distances from the sensor at which it gives skeletons.
Range skeleton_range(DWORD flags) {
    return (flags & NUI_SKELETON_TRACKING_FLAG_ENABLE_IN_NEAR_RANGE) ? Range{0.4f, 3.0f} : Range{0.8f, 4.0f};
}

}  // namespace

const char* tracker_state_text(TrackerState state) {
    switch (state) {
    case TrackerState::NoPerson: return "No person in view: step in front of the sensor, 0.8 to 4 m away.";
    case TrackerState::OutOfRange:
        return "The person is out of the sensor's range: stand 0.8 to 4 m away (0.4 to 3 m in near range).";
    case TrackerState::Tracking: return "Tracking.";
    }
    return "";
}

BodyTracker::BodyTracker() {
    background_.reset();
    // players() hands out this buffer, so it holds a full-size frame of zeros even before the
    // first produce.
    players_.assign(640 * 480, 0);
    floor_.fitted = false;
}

// The pointer leads into people_, which the next produce replaces, so it must not be kept across
// frames. A person reported by position only has no fit and gives null.
const BodyModel* BodyTracker::model_in_slot(int slot) const {
    for (const Person& p : people_)
        if (p.slot == slot && p.fitted)
            return &p.model;
    return nullptr;
}

void BodyTracker::fit_person(Person& person, const Blob& blob, std::uint8_t label) {
    PersonView& v = view_;
    v.image = &image_;
    v.labels = &labels_;
    v.label = label;
    v.room = RoomFrame::from_floor(floor_);
    v.floor_known = floor_.fitted;
    v.points.clear();
    const std::size_t stride = std::max<std::size_t>(1, (blob.pixels.size() + kMaxPoints - 1) / kMaxPoints);
    for (std::size_t i = 0; i < blob.pixels.size(); i += stride) {
        const int p = blob.pixels[i];
        v.points.push_back(v.room.to_room(image_.point(p % kW, p / kW)));
    }
    distance_to_label(labels_, label, v.distance);

    // Height from the top of the head over the first frames: the
    // silhouette's top for a standing body until a pose is fitted, then the
    // highest point around the fitted head for the pose the fit sees. A
    // person seated at first grows when later seen upright.
    float top = blob.top, ratio = standing_top_ratio();
    if (person.fitted) {
        const TVector3f head = model_joints(person.model)[NUI_SKELETON_POSITION_HEAD];
        tops_.clear();
        for (const TVector3f& p : v.points)
            if (std::hypot(p.x - head.x, p.z - head.z) < kHeadReach * person.model.height)
                tops_.push_back(p.y);
        // Not the very highest: a few stray readings may float over the head.
        top = 0;
        if (tops_.size() > kHeadTopRank) {
            std::nth_element(tops_.begin(), tops_.begin() + kHeadTopRank, tops_.end(), std::greater<>());
            top = tops_[kHeadTopRank];
        }
        ratio = head_top_ratio(person.model.pose);
    }
    const bool upright = std::abs(ratio / standing_top_ratio() - 1.0f) < kUprightMargin;
    if (top > 0 && (person.frames < kHeightFrames || upright)) {
        const float h = std::clamp(top / ratio, 1.4f, 2.1f);
        person.height_estimate = std::max(person.height_estimate, h);
        person.model.height = person.height_estimate;
    }
    ++person.frames;
    ++person.since_restart;

    FitResult best;
    bool have = false;
    if (person.fitted) {
        const BodyModel previous = person.model;
        best = fit_body(v, person.have_before ? ahead(person.before, previous) : previous, &previous, 10);
        // Where the worker stopped or turned back, the frame before is the nearer start.
        if (person.have_before) {
            const FitResult r = fit_body(v, previous, &previous, 10);
            if (r.cost < best.cost)
                best = r;
        }
        have = true;
        // Now and then also from poses near it that it may have missed.
        if (person.frames % kAlternativeEvery == 0) {
            // Only where the depth prefers them: arms held out towards the
            // sensor look much like lowered ones, and a tie lost them.
            for (const BodyModel& start : alternatives(previous)) {
                const FitResult r = fit_body(v, start, &previous, 6);
                if (r.data_cost < best.data_cost)
                    best = r;
            }
        }
        // Points the body leaves unexplained beside a shoulder are most often
        // an arm it lost in a quick move: try that arm pointed at them.
        if (best.outliers > kLimbOutliers) {
            const std::vector<TVector3f> loose = unexplained_points(v, best.model, kUnexplained);
            const body::Joints joints = model_joints(best.model);
            // Grouped by the nearest shoulder or hip; only the arms are tried.
            constexpr int kRoots[] = {NUI_SKELETON_POSITION_SHOULDER_LEFT, NUI_SKELETON_POSITION_SHOULDER_RIGHT,
                                      NUI_SKELETON_POSITION_HIP_LEFT, NUI_SKELETON_POSITION_HIP_RIGHT};
            std::array<TVector3f, 4> sum{};
            std::array<int, 4> count{};
            for (const TVector3f& p : loose) {
                int nearest = 0;
                for (int k = 1; k < 4; ++k)
                    if (geometry::distancef(p, joints[static_cast<std::size_t>(kRoots[k])]) <
                        geometry::distancef(p, joints[static_cast<std::size_t>(kRoots[nearest])]))
                        nearest = k;
                sum[static_cast<std::size_t>(nearest)] = sum[static_cast<std::size_t>(nearest)] + p;
                ++count[static_cast<std::size_t>(nearest)];
            }
            const auto most = static_cast<std::size_t>(std::max_element(count.begin(), count.end()) - count.begin());
            if (most < 2 && count[most] >= kLimbPoints) {
                const TVector3f target = sum[most] * (1.0f / static_cast<float>(count[most]));
                const FitResult r = fit_body(v, limb_towards(best.model, static_cast<int>(most), target), &previous, 6);
                if (r.data_cost < best.data_cost)
                    best = r;
            }
        }
        // A hand the forest sees where the body has none, while depth is left
        // unexplained: either arm pointed at it.
        if (forest_ != nullptr && best.outliers > kHandOutliers) {
            const auto centres = part_centres(model_joints(best.model));
            const std::array<TVector3f, 2> hands{centres[static_cast<std::size_t>(Part::HandLeft)],
                                                 centres[static_cast<std::size_t>(Part::HandRight)]};
            const BodyModel from = best.model;
            for (const TVector3f& target : lost_hand_targets(*forest_, image_, labels_, label, blob.pixels, kPartStride,
                                                             v.room, hands, kHandAway, masked_))
                for (int arm : {0, 1}) {
                    const FitResult r = fit_body(v, limb_towards(from, arm, target), &previous, 6);
                    if (r.data_cost < best.data_cost)
                        best = r;
                }
        }
        follow_hidden_arms(person, v, previous, best);
        person.fit_error = best.mean_error;
        person.fit_outliers = best.outliers;
        if ((best.mean_error < kLostMeanError && best.outliers < kLostOutliers) || person.since_restart < kRestartGap) {
            person.before = person.model;
            person.have_before = true;
            person.model = best.model;
            return;
        }
    }
    // Standard poses placed on the silhouette's centre, a torso's depth behind
    // its surface, facing the sensor or turned to either side.
    person.since_restart = 0;
    person.arm_rate = {};
    person.arm_hidden = {};
    const TVector3f c = person.centroid;
    const float range = std::sqrt(c.x * c.x + c.z * c.z);
    const float back = 0.12f * person.model.height / 1.75f;
    const float x = range > 1e-3f ? c.x + c.x / range * back : c.x;
    const float z = range > 1e-3f ? c.z + c.z / range * back : c.z;
    const float facing = std::atan2(-x, -z) / body::kDegToRad;
    // The seated pose is placed by its centre, not its pelvis: seen from the
    // front, a seated body's centre lies well in front of its pelvis.
    const auto placed = [&](const body::Pose& pose, float turn, float height, bool by_centre) {
        BodyModel start;
        start.height = height;
        start.legs = person.model.legs;
        start.pose = pose;
        start.pose.heading = facing + turn;
        TVector3f centre{};
        if (by_centre) {
            for (const TVector3f& j : model_joints(start))
                centre = centre + j;
            centre = centre * (1.0f / static_cast<float>(body::kJointCount));
        }
        start.pose.x = x - centre.x;
        start.pose.z = z - centre.z;
        return start;
    };
    std::vector<FitResult> trials;
    const std::vector<body::Pose> standards = standard_poses();
    for (const body::Pose& standard : standards)
        for (float turn : {0.0f, 90.0f, -90.0f})
            trials.push_back(
                fit_body(v, placed(standard, turn, person.model.height, &standard == &standards.back()), nullptr, 4));
    std::sort(trials.begin(), trials.end(), [](const FitResult& a, const FitResult& b) { return a.cost < b.cost; });
    for (std::size_t i = 0; i < std::min<std::size_t>(2, trials.size()); ++i) {
        const FitResult r = fit_body(v, trials[i].model, nullptr, 12);
        if (!have || r.cost < best.cost) {
            best = r;
            have = true;
        }
    }
    // Seen seated before any height is known, a person looks like a smaller
    // one standing, and the height only grows when upright. So while it is
    // still measured, the seated pose is also tried at the height its head top
    // gives, and taken only where it explains the depth clearly better (side
    // on, a tall seated body and a standing one can look much alike).
    if (top > 0 && person.frames <= kHeightFrames) {
        const float tall = std::clamp(top / head_top_ratio(seated_pose()), 1.4f, 2.1f);
        if (tall > person.model.height + kTallerSeated) {
            FitResult seated;
            for (float turn : {0.0f, 90.0f, -90.0f}) {
                const FitResult r = fit_body(v, placed(seated_pose(), turn, tall, true), nullptr, 4);
                if (turn == 0.0f || r.cost < seated.cost)
                    seated = r;
            }
            seated = fit_body(v, seated.model, nullptr, 12);
            if (seated.cost < kClearlyBetter * best.cost) {
                best = seated;
                person.height_estimate = std::max(person.height_estimate, tall);
            }
        }
    }
    person.model = best.model;
    person.fit_error = best.mean_error;
    person.fit_outliers = best.outliers;
    person.have_before = false;
    person.fitted = true;
}

void BodyTracker::measure_legs(Person& person, const RoomFrame& room, const TVector3f& forward) {
    const BodyModel& m = person.model;
    const body::Pose& p = m.pose;
    if (person.fit_error > kLegFitError || person.fit_outliers > kLegFitOutliers || std::abs(forward.z) < kLegFacing ||
        person.leg_lengths.size() >= kLegFramesKept)
        return;
    for (float angle : {p.trunk_flexion, p.trunk_lateral, p.trunk_torsion, p.left.hip_flexion, p.right.hip_flexion,
                        p.left.knee, p.right.knee})
        if (std::abs(angle) > kLegUpright)
            return;
    const body::Joints joints = model_joints(m);
    bool in_view = true;
    auto pixel = [&](int a, int b, float& col, float& row) {
        const TVector3f s =
            room.to_skeleton((joints[static_cast<std::size_t>(a)] + joints[static_cast<std::size_t>(b)]) * 0.5f);
        in_view = WorkImage::project(s, col, row) && in_view;
        return s;
    };
    float hip_col = 0, hip_row = 0, knee_col = 0, knee_row = 0, left_col = 0, right_col = 0, row = 0;
    const TVector3f hips = pixel(NUI_SKELETON_POSITION_HIP_LEFT, NUI_SKELETON_POSITION_HIP_RIGHT, hip_col, hip_row);
    pixel(NUI_SKELETON_POSITION_KNEE_LEFT, NUI_SKELETON_POSITION_KNEE_RIGHT, knee_col, knee_row);
    pixel(NUI_SKELETON_POSITION_HIP_LEFT, NUI_SKELETON_POSITION_HIP_LEFT, left_col, row);
    pixel(NUI_SKELETON_POSITION_HIP_RIGHT, NUI_SKELETON_POSITION_HIP_RIGHT, right_col, row);
    if (!in_view)
        return;
    const int half = static_cast<int>(0.5f * std::abs(left_col - right_col));
    const int top = static_cast<int>(std::lround(hip_row)), bottom = static_cast<int>(std::lround(knee_row));
    if (half < 2 || top < 1 || bottom >= kH || bottom - top < 8)
        return;
    // From the knees up, a pixel off the person with the person on either
    // side of it in the same row, until a row has none: its top.
    auto gap = [&](int r) {
        const float t = static_cast<float>(r - top) / static_cast<float>(bottom - top);
        const int centre = static_cast<int>(std::lround(hip_col + t * (knee_col - hip_col)));
        const int c0 = std::max(0, centre - half), c1 = std::min(kW - 1, centre + half);
        bool person_left = false, open = false;
        for (int c = c0; c <= c1; ++c) {
            const bool on = labels_[static_cast<std::size_t>(r) * kW + static_cast<std::size_t>(c)] == person.label;
            if (on && open)
                return true;
            person_left |= on;
            open |= person_left && !on;
        }
        return false;
    };
    if (!gap(bottom))
        return;  // legs together, or clothes closing the gap
    int r = bottom;
    while (r > top && gap(r - 1))
        --r;
    if (r <= top)
        return;  // no top below the hips: not a gap between legs
    const float edge = static_cast<float>(r) - 0.5f;
    const float k = WorkImage::pixel_angle();
    const float col = hip_col + (edge - hip_row) / (knee_row - hip_row) * (knee_col - hip_col);
    const TVector3f seen = room.to_room({(col - kW / 2) * k * hips.z, (kH / 2 - edge) * k * hips.z, hips.z});
    const body::BodyDimensions standard = body::dimensions_for_height(m.height);
    const float legs = m.legs + (seen.y - crotch_height(m)) / (standard.thigh + standard.shank);
    std::vector<float>& all = person.leg_lengths;
    all.push_back(legs);
    if (all.size() < kLegFrames)
        return;
    std::vector<float> sorted = all;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
    const float median = sorted[sorted.size() / 2];
    person.model.legs = median > 1 + kLegStandardBand ? std::min(median, kLegLongest) : 1.0f;
}

void BodyTracker::follow_hidden_arms(Person& person, const PersonView& v, const BodyModel& previous, FitResult& best) {
    std::array<bool, 2> hidden{};
    for (std::size_t arm = 0; arm < 2; ++arm)
        hidden[arm] = best.arm_points[arm] < kHiddenArmPoints;
    for (std::size_t arm = 0; arm < 2; ++arm)
        if (hidden[arm] && moving(person.arm_rate[arm]) && ++person.arm_hidden[arm] <= kHiddenArmFrames) {
            // Its own start and its own pull: the arm moved on is where it
            // is expected, and the depth may only take it elsewhere.
            const BodyModel moved = arm_moved_on(best.model, static_cast<int>(arm), person.arm_rate[arm]);
            const FitResult r = fit_body(v, moved, &moved, 6);
            if (r.data_cost <= best.data_cost)
                best = r;
        }
    for (std::size_t arm = 0; arm < 2; ++arm) {
        if (hidden[arm])
            continue;  // the rate stays what was last seen
        std::array<float, 3>& rate = person.arm_rate[arm];
        person.arm_hidden[arm] = 0;
        const auto now = arm_angles(best.model, static_cast<int>(arm));
        const auto before = arm_angles(previous, static_cast<int>(arm));
        bool jumped = false;
        for (std::size_t k = 0; k < rate.size(); ++k)
            jumped |= std::abs(now[k] - before[k]) > kArmMoveAtMost;
        for (std::size_t k = 0; k < rate.size(); ++k)
            rate[k] = jumped ? 0.0f : rate[k] + kArmRateSmoothing * (now[k] - before[k] - rate[k]);
    }
}

void BodyTracker::fill_skeleton(const Person& person, const Blob& blob, NUI_SKELETON_DATA& data) {
    const RoomFrame room = RoomFrame::from_floor(floor_);
    body::Joints joints = model_joints(person.model);
    if (offsets_ != nullptr)
        joints = offset_joints(person.model.pose, person.model.height, joints, *offsets_);
    std::array<TVector3f, body::kJointCount> skel{};
    for (std::size_t j = 0; j < skel.size(); ++j)
        skel[j] = room.to_skeleton(joints[j]);
    const auto [near_m, far_m] = skeleton_range(flags_);
    const bool seated = (flags_ & NUI_SKELETON_TRACKING_FLAG_ENABLE_SEATED_SUPPORT) != 0;

    DWORD quality = 0;
    if (blob.col0 == 0)
        quality |= NUI_SKELETON_QUALITY_CLIPPED_LEFT;
    if (blob.col1 == kW - 1)
        quality |= NUI_SKELETON_QUALITY_CLIPPED_RIGHT;
    if (blob.row0 == 0)
        quality |= NUI_SKELETON_QUALITY_CLIPPED_TOP;
    if (blob.row1 == kH - 1)
        quality |= NUI_SKELETON_QUALITY_CLIPPED_BOTTOM;

    std::array<NUI_SKELETON_POSITION_TRACKING_STATE, body::kJointCount> state{};
    for (int j = 0; j < body::kJointCount; ++j) {
        const auto ju = static_cast<std::size_t>(j);
        state[ju] = NUI_SKELETON_POSITION_NOT_TRACKED;
        if (seated && !seated_joint(j))
            continue;
        float col = 0, row = 0;
        if (!WorkImage::project(skel[ju], col, row))
            continue;
        if (col < 0)
            quality |= NUI_SKELETON_QUALITY_CLIPPED_LEFT;
        if (col >= kW)
            quality |= NUI_SKELETON_QUALITY_CLIPPED_RIGHT;
        if (row < 0)
            quality |= NUI_SKELETON_QUALITY_CLIPPED_TOP;
        if (row >= kH)
            quality |= NUI_SKELETON_QUALITY_CLIPPED_BOTTOM;
        if (col < 0 || col >= kW || row < 0 || row >= kH || skel[ju].z < near_m || skel[ju].z > far_m)
            continue;
        // Tracked where the person's own surface near the joint's pixel lies at
        // the joint's depth; inferred where it is hidden or has no depth.
        const float radius = body::joint_radius(j, person.model.height);
        const int ci = static_cast<int>(col), ri = static_cast<int>(row);
        bool seen = false;
        for (int dr = -1; dr <= 1 && !seen; ++dr)
            for (int dc = -1; dc <= 1 && !seen; ++dc) {
                const int cc = std::clamp(ci + dc, 0, kW - 1), rr = std::clamp(ri + dr, 0, kH - 1);
                const std::size_t i = static_cast<std::size_t>(rr) * kW + static_cast<std::size_t>(cc);
                const float zo = image_.z[i];
                seen = labels_[i] == person.label && zo > skel[ju].z - radius - 0.06f - 2.0f * depth_step(zo);
            }
        state[ju] = seen ? NUI_SKELETON_POSITION_TRACKED : NUI_SKELETON_POSITION_INFERRED;
    }

    data.eTrackingState = NUI_SKELETON_TRACKED;
    data.dwQualityFlags = quality;
    data.Position = to_vector4((skel[NUI_SKELETON_POSITION_HIP_CENTER] + skel[NUI_SKELETON_POSITION_SPINE]) * 0.5f);
    for (int j = 0; j < body::kJointCount; ++j) {
        const auto src = static_cast<std::size_t>(person.mirrored ? mirror_joint(j) : j);
        const auto ju = static_cast<std::size_t>(j);
        data.eSkeletonPositionTrackingState[ju] = state[src];
        data.SkeletonPositions[ju] =
            state[src] == NUI_SKELETON_POSITION_NOT_TRACKED ? Vector4{} : to_vector4(skel[src]);
    }
}

// Writes slot + 1 for a person's pixels and 0 elsewhere, at the depth frame's own size. blob_slot_
// must already be filled for this frame.
void BodyTracker::set_players(const DepthFrame& depth) {
    const bool full = depth.width == 640;
    const std::size_t n = static_cast<std::size_t>(depth.width) * static_cast<std::size_t>(depth.height);
    players_.assign(n, 0);
    if (!full) {
        for (std::size_t i = 0; i < n && i < labels_.size(); ++i)
            players_[i] = labels_[i] ? blob_slot_[labels_[i]] : 0;
        return;
    }
    // A full-size pixel takes its work pixel's person when its own depth lies on that surface.
    const auto* base = reinterpret_cast<const std::uint8_t*>(depth.pixels);
    const int shift = depth.packed ? 3 : 0;
    for (int row = 0; row < depth.height; ++row) {
        const auto* line =
            reinterpret_cast<const std::uint16_t*>(base + static_cast<std::ptrdiff_t>(row) * depth.pitch);
        for (int col = 0; col < depth.width; ++col) {
            // A work pixel was sampled from the upper left of this 2 x 2 block, so the other three
            // pixels may lie on something else.
            const std::size_t w = static_cast<std::size_t>(row / 2) * kW + static_cast<std::size_t>(col / 2);
            const std::uint8_t label = labels_[w];
            if (label == 0 || blob_slot_[label] == 0)
                continue;
            const float z = static_cast<float>(line[col] >> shift) * 0.001f;
            const float zw = image_.z[w];
            // At 2 m the tolerance is 0.06 + 3 x 0.0123, about 9.7 cm. Pixels without a reading
            // stay 0.
            if (z > 0 && std::abs(z - zw) < 0.06f + 3.0f * depth_step(zw))
                players_[static_cast<std::size_t>(row) * static_cast<std::size_t>(depth.width) +
                         static_cast<std::size_t>(col)] = blob_slot_[label];
        }
    }
}

bool BodyTracker::still_object(Person& person, const Blob& blob) {
    if (person.moved)
        return false;
    if (person.frames == 0) {
        person.first_centroid = person.centroid;
        person.first_pixels = blob.pixels.size();
        return false;
    }
    const float resized = std::abs(static_cast<float>(blob.pixels.size()) - static_cast<float>(person.first_pixels)) /
                          static_cast<float>(std::max<std::size_t>(1, person.first_pixels));
    if (geometry::distancef(person.centroid, person.first_centroid) > kMovedAtLeast || resized > kResizedAtLeast) {
        person.moved = true;
        return false;
    }
    person.fit_error_sum += person.fit_error;
    return person.frames >= kObjectFrames && person.fit_error_sum / static_cast<float>(person.frames) > kObjectFitError;
}

void BodyTracker::produce(const DepthFrame& depth, NUI_SKELETON_FRAME& frame) {
    frame = NUI_SKELETON_FRAME{};
    frame.liTimeStamp = depth.time_ms;
    frame.dwFrameNumber = ++frame_number_;
    state_ = TrackerState::NoPerson;
    if (!to_work_image(depth, image_)) {
        people_.clear();
        players_.assign(static_cast<std::size_t>(std::max(0, depth.width * depth.height)), 0);
        return;
    }

    // The floor from what is not a person; refitted now and then, as the sensor may tilt.
    if (!floor_.fitted || frame_number_ % kFloorRefitFrames == 0) {
        const FloorPlane f =
            fit_floor(image_, labels_.size() == image_.z.size() ? labels_ : std::vector<std::uint8_t>{});
        if (f.fitted) {
            if (floor_.fitted && (std::abs(f.d - floor_.d) > 0.05f || geometry::dotf(f.normal, floor_.normal) < 0.995f))
                background_.reset();
            floor_ = f;
        } else if (!floor_.fitted) {
            floor_.normal = {0, 1, 0};
            floor_.d = guessed_floor_;
        }
    }

    std::vector<Blob> blobs = find_people(image_, floor_, background_, labels_);
    if (!floor_.fitted && !blobs.empty()) {
        // No floor in view (a cut-out person): it lies under the lowest body point seen.
        float lowest = 1e9f;
        for (const Blob& b : blobs)
            for (int p : b.pixels)
                lowest = std::min(lowest, image_.point(p % kW, p / kW).y);
        guessed_floor_ = std::max(guessed_floor_, -lowest);
        floor_.d = guessed_floor_;
        for (Blob& b : blobs) {
            b.top = -1e9f;
            for (int p : b.pixels)
                b.top = std::max(b.top, floor_.height_of(image_.point(p % kW, p / kW)));
        }
    }

    // Blobs to people: nearest centroid on the floor, new people for the rest.
    const RoomFrame room = RoomFrame::from_floor(floor_);
    std::vector<Person> next;
    std::vector<bool> taken(people_.size(), false);
    for (std::size_t b = 0; b < blobs.size(); ++b) {
        const TVector3f c = room.to_room(blobs[b].centroid);
        int match = -1;
        float best = kMatchDistance;
        for (std::size_t p = 0; p < people_.size(); ++p) {
            const float d = std::hypot(people_[p].centroid.x - c.x, people_[p].centroid.z - c.z);
            if (!taken[p] && d < best) {
                best = d;
                match = static_cast<int>(p);
            }
        }
        Person person;
        if (match >= 0) {
            taken[static_cast<std::size_t>(match)] = true;
            person = people_[static_cast<std::size_t>(match)];
        } else {
            person.tracking_id = next_id_++;
        }
        person.centroid = c;
        person.label = static_cast<std::uint8_t>(b + 1);
        next.push_back(person);
    }
    // Slots: kept while a person stays, the lowest free one for a newcomer.
    std::array<bool, NUI_SKELETON_COUNT> used{};
    for (const Person& p : next)
        if (p.slot >= 0)
            used[static_cast<std::size_t>(p.slot)] = true;
    for (Person& p : next)
        if (p.slot < 0) {
            const auto free = std::find(used.begin(), used.end(), false);
            *free = true;
            p.slot = static_cast<int>(free - used.begin());
        }
    people_ = std::move(next);

    frame.vFloorClipPlane =
        floor_.fitted ? Vector4{floor_.normal.x, floor_.normal.y, floor_.normal.z, floor_.d} : Vector4{};
    frame.vNormalToGravity = {floor_.normal.x, floor_.normal.y, floor_.normal.z, 0.0f};

    std::vector<Person*> order;
    for (Person& p : people_)
        order.push_back(&p);
    std::sort(order.begin(), order.end(),
              [](const Person* a, const Person* b) { return a->tracking_id < b->tracking_id; });
    blob_slot_.assign(blobs.size() + 1, 0);
    int full = 0;  // people fully tracked so far
    for (Person* person : order) {
        Person& p = *person;
        const Blob& blob = blobs[static_cast<std::size_t>(p.label - 1)];
        blob_slot_[p.label] = static_cast<std::uint8_t>(p.slot + 1);
        NUI_SKELETON_DATA& data = frame.SkeletonData[static_cast<std::size_t>(p.slot)];
        data.dwTrackingID = p.tracking_id;
        // Beyond the range the sensor's skeletons end at, only the position.
        const auto [near_m, far_m] = skeleton_range(flags_);
        const bool in_range = blob.centroid.z >= near_m && blob.centroid.z <= far_m;
        if (full >= NUI_SKELETON_MAX_TRACKED_COUNT || !in_range) {
            data.eTrackingState = NUI_SKELETON_POSITION_ONLY;
            data.Position = to_vector4(blob.centroid);
            if (state_ == TrackerState::NoPerson && !in_range)
                state_ = TrackerState::OutOfRange;
            continue;
        }
        if (still_object(p, blob)) {
            background_.take(image_, blob.pixels);
            data = NUI_SKELETON_DATA{};
            blob_slot_[p.label] = 0;
            continue;
        }
        state_ = TrackerState::Tracking;
        ++full;
        fit_person(p, blob, p.label);
        const float h = p.model.pose.heading * body::kDegToRad;
        const TVector3f forward = room.to_skeleton(TVector3f{std::sin(h), room.d, std::cos(h)});
        if (!p.mirrored && forward.z > kMirrorOn)
            p.mirrored = true;
        else if (p.mirrored && forward.z < kMirrorOff)
            p.mirrored = false;
        measure_legs(p, room, forward);
        fill_skeleton(p, blob, data);
    }
    set_players(depth);
    background_.learn(image_, labels_);
}

}  // namespace bodytrack
