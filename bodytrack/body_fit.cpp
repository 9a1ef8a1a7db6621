#include "bodytrack/body_fit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "body/rotation.h"
#include "geometry/vector3.h"
#include "nui/nui_api.h"

namespace bodytrack {
namespace {

using body::Pose;

constexpr int kW = WorkImage::kWidth, kH = WorkImage::kHeight;
constexpr float kHuber = 0.04f;        // metres: residuals beyond count linearly
constexpr float kFreeWeight = 1.5f;    // free-space samples against depth points
constexpr float kTemporal = 2.25e-4f;  // per degree of change from the previous frame
constexpr float kLimit = 1e-2f;        // per degree beyond a joint's range
constexpr float kAnkleRest = 3e-4f;    // per degree of ankle
// A model point floating in front of the surface seen at its pixel counts
// that gap up to here. Beyond it the point lies over an edge (a knee over the
// shank far behind it, a hand's end over the body): a pixel further on, the
// gap jumps by the edge's depth, and that cliff in the cost held the whole
// body off the edge however the points pulled it.
constexpr float kFloatingCap = 0.05f;  // metres
// Torsion is hard to see in depth, and on real people the fit's errors
// elsewhere end up in it: the trunk stays square unless the depth says otherwise.
constexpr float kTorsionRest = 3e-4f;  // per degree
// A trunk bent forward shows a twist plainly, one shoulder lower than the
// other: the rest fades out between these flexions of the previous frame.
constexpr float kTwistShownFrom = 20, kTwistShownAt = 50;  // degrees
// Levenberg-Marquardt damping: a fit from the previous frame starts near its
// minimum, where a barely damped step overshoots, so the damping may grow
// tenfold this many times before the iteration gives up.
constexpr double kStartDamping = 1e-2;
constexpr int kDampingTries = 10;

// The fitted parameters: where each lives in the model, its finite-difference
// step, its range and how much it may move between frames.
struct Param {
    float lo, hi, step, temporal;
};

// The order fixes the parameter vector: 8 body values, then 7 for the left limbs and 7 for the
// right, 22 in all. Wrists and height have no index, so the fit keeps them as the start model gave
// them.
enum : int { kX, kZ, kDy, kHeading, kTrunkFlex, kTrunkLat, kTrunkTors, kNeck, kLimbs };
constexpr int kPerLimb = 7;
constexpr int kParams = kLimbs + 2 * kPerLimb;

// Rows must follow the case order of limb_field, since both are reached with the same index: k =
// 17 gives (17 - 8) % 7 = 2, the right elbow.
constexpr Param kLimbParams[kPerLimb] = {
    {-60, 185, 0.5f, kTemporal},  // shoulder flexion
    {-20, 150, 0.5f, kTemporal},  // shoulder abduction
    {0, 150, 0.5f, kTemporal},    // elbow
    {-30, 130, 0.5f, kTemporal},  // hip flexion
    {-15, 60, 0.5f, kTemporal},   // hip abduction
    {0, 165, 0.5f, kTemporal},    // knee
    {-40, 175, 0.5f, kTemporal},  // ankle
};

Param param_info(int k) {
    switch (k) {
    case kX:
    case kZ: return {-1e9f, 1e9f, 0.004f, 0.05f};
    case kDy: return {-0.4f, 0.4f, 0.004f, 0.0f};
    case kHeading: return {-1e9f, 1e9f, 0.5f, kTemporal};
    case kTrunkFlex: return {-30, 110, 0.5f, kTemporal};
    case kTrunkLat: return {-45, 45, 0.5f, kTemporal};
    case kTrunkTors: return {-60, 60, 0.5f, kTemporal};
    case kNeck: return {-50, 60, 0.5f, kTemporal};
    default: return kLimbParams[(k - kLimbs) % kPerLimb];
    }
}

float* limb_field(body::LimbAngles& l, int i) {
    switch (i) {
    case 0: return &l.shoulder_flexion;
    case 1: return &l.shoulder_abduction;
    case 2: return &l.elbow;
    case 3: return &l.hip_flexion;
    case 4: return &l.hip_abduction;
    case 5: return &l.knee;
    default: return &l.ankle;
    }
}

float& param(BodyModel& m, int k) {
    Pose& p = m.pose;
    switch (k) {
    case kX: return p.x;
    case kZ: return p.z;
    case kDy: return m.dy;
    case kHeading: return p.heading;
    case kTrunkFlex: return p.trunk_flexion;
    case kTrunkLat: return p.trunk_lateral;
    case kTrunkTors: return p.trunk_torsion;
    case kNeck: return p.neck_flexion;
    default: {
        const int i = k - kLimbs;
        return *limb_field(i < kPerLimb ? p.left : p.right, i % kPerLimb);
    }
    }
}

// Capsules of the model in room coordinates; a sphere has b == a. The arms'
// are the trunk's five, then upper arm, forearm and hand, left before right.
constexpr int kFirstArmCapsule = 5, kArmCapsules = 3;
// Capsules of the model in room coordinates; a sphere has b == a.
struct Part {
    TVector3f a, b;
    float radius;
};

void model_parts(const BodyModel& m, const body::Joints& joints, std::vector<Part>& out) {
    const body::BodyShape shape = body::shape_from_joints(joints, m.height, 1);
    out.clear();
    for (const body::Capsule& c : shape.capsules)
        out.push_back({c.a, c.b, c.radius});
    for (const body::Sphere& s : shape.spheres)
        out.push_back({s.centre, s.centre, s.radius});
}

// The result is signed, negative inside the part. Clamping t rounds the ends: with a at the
// origin, b at (0, 1, 0) and radius 0.1, the point (0.3, 1.4, 0) gives t = 1 and 0.5 - 0.1 = 0.4.
// A sphere has no length, so t stays 0 and nothing is divided.
float surface_distance(const Part& part, const TVector3f& p) {
    const TVector3f ab = part.b - part.a, ap = p - part.a;
    const float len2 = geometry::dotf(ab, ab);
    const float t = len2 > 1e-12f ? std::clamp(geometry::dotf(ap, ab) / len2, 0.0f, 1.0f) : 0.0f;
    return geometry::lengthf(ap - ab * t) - part.radius;
}

float bilinear(const std::vector<float>& img, float col, float row) {
    const float c = std::clamp(col, 0.0f, kW - 1.001f), r = std::clamp(row, 0.0f, kH - 1.001f);
    const int c0 = static_cast<int>(c), r0 = static_cast<int>(r);
    const float fc = c - static_cast<float>(c0), fr = r - static_cast<float>(r0);
    const std::size_t i = static_cast<std::size_t>(r0) * kW + static_cast<std::size_t>(c0);
    return (img[i] * (1 - fc) + img[i + 1] * fc) * (1 - fr) + (img[i + kW] * (1 - fc) + img[i + kW + 1] * fc) * fr;
}

// Penalty for a model point (axis point with its radius) where the depth says
// there is no body: outside the person's silhouette, or floating in front of
// the surface the sensor sees there.
float free_space(const PersonView& v, const TVector3f& room_point, float radius) {
    const TVector3f s = v.room.to_skeleton(room_point);
    float col = 0, row = 0;
    if (!WorkImage::project(s, col, row) || col < 0 || row < 0 || col > kW - 1 || row > kH - 1)
        return 0.0f;  // outside the view nothing is known
    const int ci = static_cast<int>(col + 0.5f), ri = static_cast<int>(row + 0.5f);
    const std::size_t i = static_cast<std::size_t>(ri) * kW + static_cast<std::size_t>(ci);
    const float zo = v.image->z[i];
    const float front = s.z - radius;
    if ((*v.labels)[i] == v.label)
        return std::clamp(zo - front - (0.03f + 2.0f * depth_step(zo)), 0.0f, kFloatingCap);
    if (zo > 0 && zo < front - 0.05f - depth_step(zo))
        return 0.0f;  // something else stands in front
    return std::max(0.0f, bilinear(v.distance, col, row) * s.z * WorkImage::pixel_angle() - radius);
}

// The parts as the nearest-part search reads them: each value in its own
// array, padded to whole blocks, so that a block of a point's distances is
// computed at once. Every distance is the one surface_distance gives, bit for bit.
class PartLanes {
public:
    static constexpr std::size_t kBlock = 8;

    void set(const std::vector<Part>& parts) {
        count_ = parts.size();
        const std::size_t n = (count_ + kBlock - 1) / kBlock * kBlock;
        for (std::vector<float>* lane : {&ax_, &ay_, &az_, &abx_, &aby_, &abz_, &divisor_, &along_, &radius_})
            lane->assign(n, 0.0f);
        for (std::size_t k = 0; k < count_; ++k) {
            const Part& part = parts[k];
            const TVector3f ab = part.b - part.a;
            ax_[k] = part.a.x, ay_[k] = part.a.y, az_[k] = part.a.z;
            abx_[k] = ab.x, aby_[k] = ab.y, abz_[k] = ab.z;
            // A sphere (both ends alike) has no axis to run along.
            const float len2 = geometry::dotf(ab, ab);
            divisor_[k] = len2 > 1e-12f ? len2 : 1.0f;
            along_[k] = len2 > 1e-12f ? 1.0f : 0.0f;
            radius_[k] = part.radius;
        }
        distance_.assign(n, 0.0f);
    }

    // The part nearest p's surface, and that signed distance.
    std::pair<int, float> nearest(const TVector3f& p) {
        const std::size_t n = distance_.size();
        const float* __restrict ax = ax_.data();
        const float* __restrict ay = ay_.data();
        const float* __restrict az = az_.data();
        const float* __restrict abx = abx_.data();
        const float* __restrict aby = aby_.data();
        const float* __restrict abz = abz_.data();
        const float* __restrict divisor = divisor_.data();
        const float* __restrict along = along_.data();
        const float* __restrict radius = radius_.data();
        float* __restrict d = distance_.data();
        const float px = p.x, py = p.y, pz = p.z;
        for (std::size_t k = 0; k < n; ++k) {
            const float apx = px - ax[k], apy = py - ay[k], apz = pz - az[k];
            const float q = (apx * abx[k] + apy * aby[k] + apz * abz[k]) / divisor[k];
            const float t = std::min(std::max(q, 0.0f), 1.0f) * along[k];
            const float cx = apx - abx[k] * t, cy = apy - aby[k] * t, cz = apz - abz[k] * t;
            d[k] = std::sqrt(cx * cx + cy * cy + cz * cz) - radius[k];
        }
        float best = 1e9f;
        int which = 0;
        for (std::size_t k = 0; k < count_; ++k)
            if (std::abs(distance_[k]) < std::abs(best)) {
                best = distance_[k];
                which = static_cast<int>(k);
            }
        return {which, best};
    }

private:
    std::vector<float> ax_, ay_, az_, abx_, aby_, abz_, divisor_, along_, radius_, distance_;
    std::size_t count_ = 0;
};

struct Problem {
    const PersonView& view;
    const BodyModel* previous;
    float torsion_rest = kTorsionRest;
    std::vector<int> assignment;  // nearest part of each point
    std::vector<float> weight;    // robust weight of each point
    std::vector<Part> parts;
    PartLanes lanes;
    float data_scale = 1, free_scale = 1;
    std::size_t data_count = 0;  // residuals before the priors

    Problem(const PersonView& v, const BodyModel* prev) : view(v), previous(prev) {
        data_scale = 1.0f / std::sqrt(static_cast<float>(std::max<std::size_t>(1, v.points.size())));
        free_scale = kFreeWeight / std::sqrt(60.0f);
        // Without a previous frame (a fresh start, whose poses are compared by
        // their cost) the rest is the same for every pose.
        if (prev != nullptr)
            torsion_rest *=
                std::clamp((kTwistShownAt - prev->pose.trunk_flexion) / (kTwistShownAt - kTwistShownFrom), 0.0f, 1.0f);
    }

    // Re-assigns the points to their nearest parts at m; returns the fit's quality.
    void assign(const BodyModel& m, FitResult& quality) {
        const body::Joints joints = model_joints(m);
        model_parts(m, joints, parts);
        assignment.resize(view.points.size());
        weight.resize(view.points.size());
        double sum = 0;
        int far = 0;
        lanes.set(parts);
        for (std::size_t i = 0; i < view.points.size(); ++i) {
            const auto [which, best] = lanes.nearest(view.points[i]);
            assignment[i] = which;
            const float a = std::abs(best);
            weight[i] = a > kHuber ? std::sqrt(kHuber / a) : 1.0f;
            sum += std::min(a, 0.1f);
            far += a > 0.08f;
        }
        const float n = static_cast<float>(std::max<std::size_t>(1, view.points.size()));
        quality.mean_error = static_cast<float>(sum) / n;
        quality.outliers = static_cast<float>(far) / n;
    }

    // Residuals at m with the current assignment and weights.
    void residuals(const BodyModel& m, std::vector<float>& r) {
        const body::Joints joints = model_joints(m);
        model_parts(m, joints, parts);
        r.clear();
        for (std::size_t i = 0; i < view.points.size(); ++i)
            r.push_back(data_scale * weight[i] *
                        surface_distance(parts[static_cast<std::size_t>(assignment[i])], view.points[i]));
        for (const Part& p : parts) {
            r.push_back(free_scale * free_space(view, p.a, p.radius));
            if (p.b.x != p.a.x || p.b.y != p.a.y || p.b.z != p.a.z) {
                r.push_back(free_scale * free_space(view, (p.a + p.b) * 0.5f, p.radius));
                r.push_back(free_scale * free_space(view, p.b, p.radius));
            }
        }
        data_count = r.size();
        BodyModel& mm = const_cast<BodyModel&>(m);
        for (int k = 0; k < kParams; ++k) {
            const Param info = param_info(k);
            const float v = param(mm, k);
            const float out = v < info.lo ? info.lo - v : (v > info.hi ? v - info.hi : 0.0f);
            r.push_back(kLimit * out);
            if (previous != nullptr && info.temporal > 0) {
                float delta = v - param(const_cast<BodyModel&>(*previous), k);
                if (k == kHeading)
                    delta = std::remainder(delta, 360.0f);
                r.push_back(info.temporal * delta);
            }
        }
        // Feet are barely seen over the floor: they rest flat unless the body says otherwise.
        r.push_back(kAnkleRest * m.pose.left.ankle);
        r.push_back(kAnkleRest * m.pose.right.ankle);
        r.push_back(torsion_rest * m.pose.trunk_torsion);
        // The floor holds the body up unless it is only guessed.
        r.push_back((view.floor_known ? 0.2f : 0.02f) * m.dy);
    }
};

double sum_squares(const std::vector<float>& r) {
    double s = 0;
    for (float v : r)
        s += static_cast<double>(v) * v;
    return s;
}

// Solves a x = b for symmetric positive definite a (n x n, row-major) by Cholesky.
bool cholesky_solve(std::vector<double>& a, std::vector<double>& b, int n) {
    // Only the lower triangle of a is read, and it is overwritten with the factor L. A pivot at or
    // near 0 ends the solve, with b still untouched.
    for (int j = 0; j < n; ++j) {
        double d = a[static_cast<std::size_t>(j * n + j)];
        for (int k = 0; k < j; ++k)
            d -= a[static_cast<std::size_t>(j * n + k)] * a[static_cast<std::size_t>(j * n + k)];
        if (d <= 1e-18)
            return false;
        d = std::sqrt(d);
        a[static_cast<std::size_t>(j * n + j)] = d;
        for (int i = j + 1; i < n; ++i) {
            double s = a[static_cast<std::size_t>(i * n + j)];
            for (int k = 0; k < j; ++k)
                s -= a[static_cast<std::size_t>(i * n + k)] * a[static_cast<std::size_t>(j * n + k)];
            a[static_cast<std::size_t>(i * n + j)] = s / d;
        }
    }
    // Solves L y = b from the top, then transposed L times x = y from the bottom, both in place in
    // b. For a = (4 2; 2 5) and b = (8, 8), L is (2 0; 1 2), y is (4, 2) and x is (1.5, 1).
    for (int i = 0; i < n; ++i) {
        double s = b[static_cast<std::size_t>(i)];
        for (int k = 0; k < i; ++k)
            s -= a[static_cast<std::size_t>(i * n + k)] * b[static_cast<std::size_t>(k)];
        b[static_cast<std::size_t>(i)] = s / a[static_cast<std::size_t>(i * n + i)];
    }
    for (int i = n - 1; i >= 0; --i) {
        double s = b[static_cast<std::size_t>(i)];
        for (int k = i + 1; k < n; ++k)
            s -= a[static_cast<std::size_t>(k * n + i)] * b[static_cast<std::size_t>(k)];
        b[static_cast<std::size_t>(i)] = s / a[static_cast<std::size_t>(i * n + i)];
    }
    return true;
}

}  // namespace

RoomFrame RoomFrame::from_floor(const FloorPlane& floor) {
    RoomFrame f;
    f.ey = floor.normal;
    // The sensor's view direction laid on the floor, reversed: room z points back at the sensor.
    TVector3f view = TVector3f{0, 0, 1} - f.ey * f.ey.z;
    const float len = geometry::lengthf(view);
    view = len > 1e-6f ? view * (1.0f / len) : TVector3f{0, 0, 1};
    f.ez = view * -1.0f;
    // With a level sensor, ey is (0, 1, 0) and ez is (0, 0, -1), so ex is (-1, 0, 0). Whatever
    // stands in front of the sensor then has negative room z, and a body with heading 0 faces the
    // sensor.
    f.ex = geometry::crossf(f.ey, f.ez);
    f.d = floor.d;
    return f;
}

TVector3f RoomFrame::to_room(const TVector3f& s) const {
    return {geometry::dotf(ex, s), geometry::dotf(ey, s) + d, geometry::dotf(ez, s)};
}

// Undoes to_room by taking off d and applying the transposed rotation, which is the inverse only
// while the axes are perpendicular and of unit length.
TVector3f RoomFrame::to_skeleton(const TVector3f& r) const { return ex * r.x + ey * (r.y - d) + ez * r.z; }

body::BodyDimensions dimensions_with_legs(float height, float legs) {
    body::BodyDimensions d = body::dimensions_for_height(height);
    const float longer = (d.thigh + d.shank) * (legs - 1), trunk = d.trunk;
    d.thigh *= legs;
    d.shank *= legs;
    d.trunk -= longer;
    d.spine_above_hip_centre *= d.trunk / trunk;
    return d;
}

body::Joints model_joints(const BodyModel& model) {
    body::Joints j = body::pose_joints(dimensions_with_legs(model.height, model.legs), model.pose);
    if (model.dy != 0)
        for (TVector3f& p : j)
            p.y += model.dy;
    return j;
}

float standing_top_ratio() {
    static const float ratio = [] {
        // Measured on a 1 m body in the zero pose, so the result is a fraction of any height: 0.56
        // to the hip centre, 0.26 trunk, 0.10 neck and 0.06 head radius make 0.98.
        const body::Joints j = body::pose_joints(body::dimensions_for_height(1.0f), Pose{});
        return j[NUI_SKELETON_POSITION_HEAD].y + 0.06f;
    }();
    return ratio;
}

float head_top_ratio(const body::Pose& pose) {
    return body::pose_joints(body::dimensions_for_height(1.0f), pose)[NUI_SKELETON_POSITION_HEAD].y + 0.06f;
}

void distance_to_label(const std::vector<std::uint8_t>& labels, std::uint8_t label, std::vector<float>& out) {
    constexpr float kFar = 1e4f, kDiag = 1.41421356f;
    out.resize(labels.size());
    for (std::size_t i = 0; i < labels.size(); ++i)
        out[i] = labels[i] == label ? 0.0f : kFar;
    // This pass spreads distances from above and left, the next one from below and right. Steps
    // cost 1 straight and about 1.414 diagonally, so a pixel 3 columns and 1 row away gets 3.41
    // where the true distance is 3.16. labels must hold kW * kH entries.
    for (int row = 0; row < kH; ++row)
        for (int col = 0; col < kW; ++col) {
            const std::size_t i = static_cast<std::size_t>(row) * kW + static_cast<std::size_t>(col);
            float v = out[i];
            if (col > 0)
                v = std::min(v, out[i - 1] + 1.0f);
            if (row > 0) {
                v = std::min(v, out[i - kW] + 1.0f);
                if (col > 0)
                    v = std::min(v, out[i - kW - 1] + kDiag);
                if (col + 1 < kW)
                    v = std::min(v, out[i - kW + 1] + kDiag);
            }
            out[i] = v;
        }
    for (int row = kH - 1; row >= 0; --row)
        for (int col = kW - 1; col >= 0; --col) {
            const std::size_t i = static_cast<std::size_t>(row) * kW + static_cast<std::size_t>(col);
            float v = out[i];
            if (col + 1 < kW)
                v = std::min(v, out[i + 1] + 1.0f);
            if (row + 1 < kH) {
                v = std::min(v, out[i + kW] + 1.0f);
                if (col + 1 < kW)
                    v = std::min(v, out[i + kW + 1] + kDiag);
                if (col > 0)
                    v = std::min(v, out[i + kW - 1] + kDiag);
            }
            out[i] = v;
        }
}

std::vector<TVector3f> unexplained_points(const PersonView& view, const BodyModel& model, float beyond) {
    std::vector<Part> parts;
    model_parts(model, model_joints(model), parts);
    std::vector<TVector3f> out;
    for (const TVector3f& p : view.points) {
        bool near = false;
        for (const Part& part : parts)
            if (surface_distance(part, p) < beyond) {
                near = true;
                break;
            }
        if (!near)
            out.push_back(p);
    }
    return out;
}

float crotch_height(const BodyModel& model) {
    const body::Joints joints = model_joints(model);
    std::vector<Part> parts;
    model_parts(model, joints, parts);
    const TVector3f hips = (joints[NUI_SKELETON_POSITION_HIP_LEFT] + joints[NUI_SKELETON_POSITION_HIP_RIGHT]) * 0.5f;
    const float knees = 0.5f * (joints[NUI_SKELETON_POSITION_KNEE_LEFT].y + joints[NUI_SKELETON_POSITION_KNEE_RIGHT].y);
    constexpr float kStep = 0.002f;
    for (float y = knees; y < hips.y; y += kStep) {
        const TVector3f p{hips.x, y, hips.z};
        for (const Part& part : parts)
            if (surface_distance(part, p) <= 0)
                return y;
    }
    return hips.y;
}

BodyModel limb_towards(const BodyModel& model, int limb, const TVector3f& target) {
    const bool arm = limb < 2, left = limb % 2 == 0;
    const int root = arm ? (left ? NUI_SKELETON_POSITION_SHOULDER_LEFT : NUI_SKELETON_POSITION_SHOULDER_RIGHT)
                         : (left ? NUI_SKELETON_POSITION_HIP_LEFT : NUI_SKELETON_POSITION_HIP_RIGHT);
    const body::Joints joints = model_joints(model);
    // The direction in the frame the limb hangs from: the trunk for an arm, the heading for a leg.
    const Pose& p = model.pose;
    body::Mat3 frame = body::rot_y(p.heading);
    if (arm)
        frame = frame * body::rot_x(p.trunk_flexion) * body::rot_z(p.trunk_lateral) * body::rot_y(p.trunk_torsion);
    TVector3f world = target - joints[static_cast<std::size_t>(root)];
    const float len = geometry::lengthf(world);
    BodyModel out = model;
    if (len < 1e-3f)
        return out;
    world = world * (1.0f / len);
    TVector3f d;  // frame transposed times the direction
    d.x = frame.m[0][0] * world.x + frame.m[1][0] * world.y + frame.m[2][0] * world.z;
    d.y = frame.m[0][1] * world.x + frame.m[1][1] * world.y + frame.m[2][1] * world.z;
    d.z = frame.m[0][2] * world.x + frame.m[1][2] * world.y + frame.m[2][2] * world.z;
    // A limb hanging down turned by rot_x(-flexion) rot_z(side abduction) points
    // at (sin a, -cos a cos f, cos a sin f).
    const float side = left ? 1.0f : -1.0f;
    const float a = std::asin(std::clamp(d.x, -1.0f, 1.0f)) / body::kDegToRad;
    const float f = std::atan2(d.z, -d.y) / body::kDegToRad;
    body::LimbAngles& l = left ? out.pose.left : out.pose.right;
    if (arm) {
        l.shoulder_flexion = std::clamp(f, -60.0f, 185.0f);
        l.shoulder_abduction = std::clamp(side * a, -20.0f, 150.0f);
        l.elbow = 10;
    } else {
        l.hip_flexion = std::clamp(f, -30.0f, 130.0f);
        l.hip_abduction = std::clamp(side * a, -15.0f, 60.0f);
        l.knee = 5;
    }
    return out;
}

FitResult fit_body(const PersonView& view, const BodyModel& start, const BodyModel* previous, int iterations) {
    Problem problem(view, previous);
    FitResult result;
    result.model = start;
    problem.assign(result.model, result);
    std::vector<float> r0, r1;
    problem.residuals(result.model, r0);
    double cost = sum_squares(r0);
    const std::size_t m = r0.size();
    std::vector<float> jac(m * kParams);
    std::vector<double> h(kParams * kParams), g(kParams);
    double lambda = kStartDamping;
    for (int iter = 0; iter < iterations; ++iter) {
        for (int k = 0; k < kParams; ++k) {
            BodyModel probe = result.model;
            const float step = param_info(k).step;
            param(probe, k) += step;
            problem.residuals(probe, r1);
            for (std::size_t i = 0; i < m; ++i)
                jac[i * kParams + static_cast<std::size_t>(k)] = (r1[i] - r0[i]) / step;
        }
        std::fill(h.begin(), h.end(), 0.0);
        std::fill(g.begin(), g.end(), 0.0);
        for (std::size_t i = 0; i < m; ++i) {
            const float* row = &jac[i * kParams];
            for (int a = 0; a < kParams; ++a) {
                if (row[a] == 0.0f)
                    continue;
                g[static_cast<std::size_t>(a)] += static_cast<double>(row[a]) * r0[i];
                for (int b = 0; b <= a; ++b)
                    h[static_cast<std::size_t>(a * kParams + b)] += static_cast<double>(row[a]) * row[b];
            }
        }
        for (int a = 0; a < kParams; ++a)
            for (int b = 0; b < a; ++b)
                h[static_cast<std::size_t>(b * kParams + a)] = h[static_cast<std::size_t>(a * kParams + b)];
        bool improved = false;
        for (int attempt = 0; attempt < kDampingTries && !improved; ++attempt) {
            std::vector<double> a = h, delta = g;
            for (int k = 0; k < kParams; ++k)
                a[static_cast<std::size_t>(k * kParams + k)] +=
                    lambda * h[static_cast<std::size_t>(k * kParams + k)] + 1e-9;
            if (!cholesky_solve(a, delta, kParams)) {
                lambda *= 10;
                continue;
            }
            BodyModel trial = result.model;
            for (int k = 0; k < kParams; ++k)
                param(trial, k) -= static_cast<float>(delta[static_cast<std::size_t>(k)]);
            FitResult q;
            problem.assign(trial, q);
            problem.residuals(trial, r1);
            const double c = sum_squares(r1);
            if (c < cost) {
                improved = true;
                const bool converged = cost - c < 1e-4 * cost;
                result.model = trial;
                result.mean_error = q.mean_error;
                result.outliers = q.outliers;
                cost = c;
                r0.swap(r1);
                lambda = std::max(1e-6, lambda * 0.3);
                if (converged)
                    iter = iterations;
            } else {
                lambda *= 10;
                // Back to the assignment of the accepted model.
                FitResult keep;
                problem.assign(result.model, keep);
            }
        }
        if (!improved)
            break;
    }
    result.model.pose.heading = std::remainder(result.model.pose.heading, 360.0f);
    result.cost = static_cast<float>(cost);
    double data = 0;
    for (std::size_t i = 0; i < problem.data_count && i < r0.size(); ++i)
        data += static_cast<double>(r0[i]) * r0[i];
    result.data_cost = static_cast<float>(data);
    for (int a : problem.assignment)
        if (a >= kFirstArmCapsule && a < kFirstArmCapsule + 2 * kArmCapsules)
            ++result.arm_points[static_cast<std::size_t>((a - kFirstArmCapsule) / kArmCapsules)];
    return result;
}

}  // namespace bodytrack
