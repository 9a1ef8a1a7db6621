/*
 * Works out what one sensor reports about the people in a room. A coarse depth picture of all
 * bodies decides per joint whether it is seen, hidden or out of view. Those states decide who may
 * hold a skeleton slot, and the slots lead to the tracking ids, the choice of fully tracked people
 * and the player indices left in the body shapes. Slots, ids and facing carry over between calls,
 * so a frame depends on the calls made before it. The noise keeps no state: it is hashed from
 * seed, sensor, person, time and component.
 */
#include "runtimes/sim/worker/sensor_model.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "body/rotation.h"

namespace sim {
namespace {

// The full-resolution grid in which projected columns and rows are measured; the visibility buffer
// may be smaller.
constexpr int kWidth = 640, kHeight = 480;
// A joint whose pixel shows a surface this much nearer than its own is hidden.
constexpr float kOcclusionMargin_m = 0.06f;
// Facing-away test on the body's forward direction in skeleton space, with
// hysteresis so that a side view does not flicker between labellings.
constexpr float kMirrorOn = 0.3f, kMirrorOff = -0.1f;

// Relies on the joint enumeration being contiguous from the shoulder centre through the head and
// both arms to the right hand.
bool seated_joint(int j) { return j >= NUI_SKELETON_POSITION_SHOULDER_CENTER && j <= NUI_SKELETON_POSITION_HAND_RIGHT; }

// Bijective 64-bit mixer; the unsigned overflow is intended. Adding the constant first keeps a
// zero key from hashing to zero.
std::uint64_t splitmix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Left and right joints trade places.
int mirror_joint(int j) {
    // Depends on each limb having four consecutive joints with the right limb directly after the
    // left: the left elbow, 5, maps to 9 and back. Joints on the body's axis fall through
    // unchanged.
    if (j >= NUI_SKELETON_POSITION_SHOULDER_LEFT && j <= NUI_SKELETON_POSITION_HAND_LEFT)
        return j + 4;
    if (j >= NUI_SKELETON_POSITION_SHOULDER_RIGHT && j <= NUI_SKELETON_POSITION_HAND_RIGHT)
        return j - 4;
    if (j >= NUI_SKELETON_POSITION_HIP_LEFT && j <= NUI_SKELETON_POSITION_FOOT_LEFT)
        return j + 4;
    if (j >= NUI_SKELETON_POSITION_HIP_RIGHT && j <= NUI_SKELETON_POSITION_FOOT_RIGHT)
        return j - 4;
    return j;
}

Vector4 to_vector4(TVector3f v) { return {v.x, v.y, v.z, 1.0f}; }

}  // namespace

float gaussian(std::uint64_t seed, std::uint64_t a, std::uint64_t b, std::uint64_t c) {
    // Nesting the hashes makes the order of the keys count, so swapping a and b gives another
    // value. Two uniform values then go through the Box-Muller transform.
    const std::uint64_t h1 = splitmix(seed ^ splitmix(a ^ splitmix(b ^ splitmix(c))));
    const std::uint64_t h2 = splitmix(h1);
    // The added 1 keeps u1 above zero, where the logarithm would be infinite. The smallest u1 is
    // 2^-53, which bounds the result to about 8.6 standard deviations.
    const double u1 = (static_cast<double>(h1 >> 11) + 1.0) / 9007199254740993.0;  // (0, 1]
    const double u2 = static_cast<double>(h2 >> 11) / 9007199254740992.0;
    return static_cast<float>(std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2));
}

SkeletonRange skeleton_range(DWORD flags) {
    if (flags & NUI_SKELETON_TRACKING_FLAG_ENABLE_IN_NEAR_RANGE)
        return {0.4f, 3.0f};
    return {0.8f, 4.0f};
}

Camera camera_for(const SensorView& view) {
    Camera c;
    c.position = {view.x, view.height, view.z};
    c.heading_deg = view.heading_deg;
    c.tilt_deg = static_cast<float>(view.tilt_deg);
    return c;
}

Vector4 floor_plane(const Camera& camera) {
    // The sensor is the origin of skeleton space, so transforming a point one metre above it
    // yields the rotated up vector alone. A level sensor at 0.8 m gives (0, 1, 0, 0.8), and the
    // floor point (0, -0.8, z) satisfies it.
    const TVector3f up = world_to_skeleton(camera, camera.position + TVector3f{0, 1, 0});
    return {up.x, up.y, up.z, camera.position.y};
}

JointView view_joints(const Camera& camera, const body::Joints& world, float height, DWORD flags,
                      const std::vector<float>& body_depth, int width, int height_px) {
    JointView v;
    const SkeletonRange range = skeleton_range(flags);
    const bool seated = (flags & NUI_SKELETON_TRACKING_FLAG_ENABLE_SEATED_SUPPORT) != 0;
    for (int j = 0; j < body::kJointCount; ++j) {
        const auto ju = static_cast<std::size_t>(j);
        const TVector3f s = world_to_skeleton(camera, world[ju]);
        // Stored before any test can skip the joint: skeleton_frame needs the hip centre and spine
        // for the body position even when seated mode leaves them not tracked.
        v.skeleton[ju] = s;
        v.state[ju] = NUI_SKELETON_POSITION_NOT_TRACKED;
        if (seated && !seated_joint(j))
            continue;
        float col = 0, row = 0;
        if (!project_to_depth_pixel(s, col, row))
            continue;
        // Clipping is noted before the range test, so a joint beyond the range still sets its
        // flag, and one past a corner sets two.
        if (col < 0)
            v.quality_flags |= NUI_SKELETON_QUALITY_CLIPPED_LEFT;
        if (col >= kWidth)
            v.quality_flags |= NUI_SKELETON_QUALITY_CLIPPED_RIGHT;
        if (row < 0)
            v.quality_flags |= NUI_SKELETON_QUALITY_CLIPPED_TOP;
        if (row >= kHeight)
            v.quality_flags |= NUI_SKELETON_QUALITY_CLIPPED_BOTTOM;
        if (col < 0 || col >= kWidth || row < 0 || row >= kHeight || s.z < range.near_m || s.z > range.far_m)
            continue;
        // Scales to the buffer's size: at 160 wide, column 322 lands in pixel 80. The clamp guards
        // against rounding at the edge.
        const int px = std::clamp(static_cast<int>(col * static_cast<float>(width) / kWidth), 0, width - 1);
        const int py = std::clamp(static_cast<int>(row * static_cast<float>(height_px) / kHeight), 0, height_px - 1);
        const std::size_t at =
            static_cast<std::size_t>(py) * static_cast<std::size_t>(width) + static_cast<std::size_t>(px);
        // A pixel missing from the buffer counts as empty space, so the joint is taken as seen.
        const float surface = at < body_depth.size() ? body_depth[at] : std::numeric_limits<float>::infinity();
        // The joint lies inside the body, so its own surface is nearer by the radius. With z =
        // 2.00 and a radius of 0.05, only a surface nearer than 1.89 hides it.
        const bool hidden = surface < s.z - body::joint_radius(j, height) - kOcclusionMargin_m;
        v.state[ju] = hidden ? NUI_SKELETON_POSITION_INFERRED : NUI_SKELETON_POSITION_TRACKED;
    }
    return v;
}

SensorModel::SensorModel(NoiseSettings noise) : noise_(noise) {}

void SensorModel::skeleton_frame(std::int64_t t_ms, const SensorView& view, const std::vector<PersonState>& people,
                                 SensorRenderer& renderer, NUI_SKELETON_FRAME& frame) {
    const Camera camera = camera_for(view);
    const DWORD flags = view.tracking_flags;
    const bool seated = (flags & NUI_SKELETON_TRACKING_FLAG_ENABLE_SEATED_SUPPORT) != 0;

    shapes_.clear();
    for (const PersonState& p : people)
        shapes_.push_back(body::shape_from_joints(p.joints, p.height, 1));
    // All people share one buffer, so one person can hide another's joints. shapes_ stays parallel
    // to people, which the last loop relies on.
    renderer.render_body_depth(camera, shapes_, kVisibilityWidth, kVisibilityHeight, body_depth_);

    struct Seen {
        const PersonState* person;
        JointView view;
        Track* track;
    };
    // Holds pointers into people and tracks_. Map nodes do not move, and the erasing below touches
    // only people who are absent and so not in this list.
    std::vector<Seen> seen;
    std::map<int, bool> present;
    for (const PersonState& p : people) {
        present[p.person] = true;
        JointView jv = view_joints(camera, p.joints, p.height, flags, body_depth_, kVisibilityWidth, kVisibilityHeight);
        int in_view = 0, tracked = 0;
        for (auto s : jv.state) {
            in_view += s != NUI_SKELETON_POSITION_NOT_TRACKED;
            tracked += s == NUI_SKELETON_POSITION_TRACKED;
        }
        // The sensor needs enough of a body in view, and some of it unhidden, to hold a skeleton.
        const bool enough = seated ? (in_view >= 5 && tracked >= 3) : (in_view >= 8 && tracked >= 4);
        Track& track = tracks_[p.person];
        if (!enough) {
            // One frame with too little in view gives up slot, id and facing; the person comes
            // back under a new id.
            track = Track{};
            continue;
        }
        seen.push_back({&p, jv, &track});
    }
    for (auto it = tracks_.begin(); it != tracks_.end();)
        it = present.contains(it->first) ? std::next(it) : tracks_.erase(it);

    // Newly seen people take the lowest free slot and a new tracking id.
    std::array<bool, NUI_SKELETON_COUNT> used{};
    // Held slots are marked before any is handed out, or a newcomer early in the list could take
    // the slot of someone later in it.
    for (const Seen& s : seen)
        if (s.track->slot >= 0)
            used[static_cast<std::size_t>(s.track->slot)] = true;
    for (Seen& s : seen) {
        if (s.track->slot >= 0)
            continue;
        const auto free = std::find(used.begin(), used.end(), false);
        // With all slots taken the person stays at slot -1, gets no skeleton, and tries again on
        // the next call.
        if (free == used.end())
            continue;
        *free = true;
        s.track->slot = static_cast<int>(free - used.begin());
        s.track->tracking_id = next_tracking_id_++;
    }
    // The two people held longest are fully tracked; the others get a position only.
    std::vector<Seen*> order;
    for (Seen& s : seen)
        if (s.track->slot >= 0)
            order.push_back(&s);
    // Ids are handed out in rising order, so the smallest id is the longest held.
    std::sort(order.begin(), order.end(),
              [](const Seen* a, const Seen* b) { return a->track->tracking_id < b->track->tracking_id; });

    frame = NUI_SKELETON_FRAME{};
    frame.liTimeStamp = t_ms;
    frame.dwFrameNumber = ++frame_number_;
    frame.vFloorClipPlane = floor_plane(camera);
    frame.vNormalToGravity = {frame.vFloorClipPlane.x, frame.vFloorClipPlane.y, frame.vFloorClipPlane.z, 0.0f};

    const auto key_time = static_cast<std::uint64_t>(t_ms);
    for (std::size_t rank = 0; rank < order.size(); ++rank) {
        Seen& s = *order[rank];
        Track& track = *s.track;
        const PersonState& p = *s.person;
        // Sensor in the high half, person in the low half, so two sensors get independent noise
        // for the same person.
        const std::uint64_t key_person =
            (static_cast<std::uint64_t>(view.index) << 32) | static_cast<std::uint64_t>(p.person);
        NUI_SKELETON_DATA& data = frame.SkeletonData[static_cast<std::size_t>(track.slot)];
        data.dwTrackingID = track.tracking_id;
        data.dwQualityFlags = s.view.quality_flags;
        auto noisy = [&](TVector3f v, float sigma, std::uint64_t joint) {
            if (sigma <= 0)
                return v;
            // Each joint takes three keys, 15 to 17 for joint 5; the body position passes 100 and
            // takes 300 to 302, clear of the joints.
            return TVector3f{v.x + sigma * gaussian(noise_.seed, key_person, key_time, joint * 3 + 0),
                             v.y + sigma * gaussian(noise_.seed, key_person, key_time, joint * 3 + 1),
                             v.z + sigma * gaussian(noise_.seed, key_person, key_time, joint * 3 + 2)};
        };
        const TVector3f centre =
            (s.view.skeleton[NUI_SKELETON_POSITION_HIP_CENTER] + s.view.skeleton[NUI_SKELETON_POSITION_SPINE]) * 0.5f;
        data.Position = to_vector4(noisy(centre, noise_.tracked_m, 100));
        if (rank >= static_cast<std::size_t>(NUI_SKELETON_MAX_TRACKED_COUNT)) {
            data.eTrackingState = NUI_SKELETON_POSITION_ONLY;
            continue;
        }
        data.eTrackingState = NUI_SKELETON_TRACKED;

        // Seen from behind, the sensor takes the person for one facing it.
        const float heading = p.pose.heading * body::kDegToRad;
        // Going through the camera's position cancels the translation and leaves a direction. A
        // positive z points away from the sensor; for a level one, 0.3 is about 17 degrees past
        // side-on.
        const TVector3f forward =
            world_to_skeleton(camera, camera.position + TVector3f{std::sin(heading), 0, std::cos(heading)});
        if (!track.mirrored && forward.z > kMirrorOn)
            track.mirrored = true;
        else if (track.mirrored && forward.z < kMirrorOff)
            track.mirrored = false;

        for (int j = 0; j < body::kJointCount; ++j) {
            // Position and state come from the opposite joint, while the noise key stays with the
            // delivered label.
            const auto src = static_cast<std::size_t>(track.mirrored ? mirror_joint(j) : j);
            const auto ju = static_cast<std::size_t>(j);
            const auto state = s.view.state[src];
            data.eSkeletonPositionTrackingState[ju] = state;
            if (state == NUI_SKELETON_POSITION_NOT_TRACKED) {
                data.SkeletonPositions[ju] = Vector4{};
                continue;
            }
            const float sigma = state == NUI_SKELETON_POSITION_TRACKED ? noise_.tracked_m : noise_.inferred_m;
            data.SkeletonPositions[ju] = to_vector4(noisy(s.view.skeleton[src], sigma, ju));
        }
    }

    // Player indices of the depth image follow the skeleton slots.
    for (std::size_t i = 0; i < people.size(); ++i) {
        // People without a slot keep 0, which marks a body that belongs to no skeleton.
        std::uint8_t player = 0;
        for (const Seen& s : seen)
            if (s.person == &people[i] && s.track->slot >= 0)
                player = static_cast<std::uint8_t>(s.track->slot + 1);
        for (body::Capsule& c : shapes_[i].capsules)
            c.player = player;
        for (body::Sphere& sp : shapes_[i].spheres)
            sp.player = player;
    }
}

}  // namespace sim
