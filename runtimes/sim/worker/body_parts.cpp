/*
 * Makes synthetic training data for the body-part forest, trains the forest on it and measures the
 * result. A random scene is drawn from a seed and an index, rendered once with sensor noise and
 * once clean, and the clean rendering is labelled by the nearest body surface. The noisy depths
 * and a random pick of labelled pixels go to training, while the offsets from visible surfaces to
 * part centres are averaged into the forest's push values. Training spreads the images over
 * threads that share the cached scenario poses, so that cache is filled before they start. The
 * accuracy check draws its images by the same path and compares the forest's likeliest part with
 * the label.
 */
#include "runtimes/sim/worker/body_parts.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

#include "body/rotation.h"
#include "runtimes/sim/worker/builtin_scenarios.h"
#include "runtimes/sim/worker/depth_noise.h"
#include "runtimes/sim/worker/world.h"

namespace sim {
namespace {

using bodytrack::Part;
using bodytrack::WorkImage;
constexpr int kW = WorkImage::kWidth, kH = WorkImage::kHeight;
constexpr std::uint8_t kNoPart = 255;

using Random = bodytrack::PartRandom;
constexpr auto mix = bodytrack::part_mix;

// Projects p onto the line through a and b and clamps the result to the segment, which gives
// capsules round ends. With a at 0, b at 2 and p at 3 on one axis, t is 6/4, clamped to 1, and the
// distance is 1. A segment of no length counts as the point a.
float segment_distance(const TVector3f& p, const TVector3f& a, const TVector3f& b) {
    const TVector3f ab = b - a;
    const float len2 = geometry::dotf(ab, ab);
    const float t = len2 > 0 ? std::clamp(geometry::dotf(p - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
    return geometry::distancef(p, a + ab * t);
}

// shape_from_joints's capsules in its order: the trunk's four, the neck, then
// each arm and each leg from its root.
constexpr std::size_t kCapsules = 17;
// Takes an index from 0 to 16. left_side matters just for the trunk's capsules 0 to 3, since each
// limb capsule already belongs to one side. Index 13, for example, reads limbs[8], the left foot.
Part capsule_part(std::size_t index, bool left_side) {
    switch (index) {
    case 0:
    case 3: return left_side ? Part::TorsoUpperLeft : Part::TorsoUpperRight;
    case 1:
    case 2: return left_side ? Part::TorsoLowerLeft : Part::TorsoLowerRight;
    case 4: return Part::Head;
    default: break;
    }
    constexpr Part limbs[] = {Part::UpperArmLeft, Part::ForearmLeft, Part::HandLeft,  Part::UpperArmRight,
                              Part::ForearmRight, Part::HandRight,   Part::ThighLeft, Part::ShinLeft,
                              Part::FootLeft,     Part::ThighRight,  Part::ShinRight, Part::FootRight};
    return limbs[index - 5];
}

// The scenarios' worker postures, sampled through each cycle.
const std::vector<body::Pose>& scenario_poses() {
    // A function-local static is built by the first caller and then kept, so later calls return
    // the same vector.
    static const std::vector<body::Pose> poses = [] {
        std::vector<body::Pose> out;
        for (const std::string& name : builtin_scenario_names()) {
            const auto scenario = builtin_scenario(name);
            if (!scenario)
                continue;
            const WorldSim world(*scenario);
            // The floor of one second gives even a scenario with no cycle four samples, at 0,
            // 0.25, 0.5 and 0.75 s.
            const double cycle = std::max(1.0, world.cycle_seconds());
            for (double t = 0; t < cycle; t += 0.25)
                for (const PersonState& p : world.people_at(t))
                    if (p.person == 0)
                        out.push_back(p.pose);
        }
        return out;
    }();
    return poses;
}

// Mixes a narrow range with a wide one, so that everyday postures are frequent and extreme ones
// still occur. The draws come from one sequence, so adding, dropping or reordering one changes the
// scenes a seed produces.
void random_limbs(Random& r, body::LimbAngles& l) {
    l.shoulder_flexion = r.uniform() < 0.5f ? r.between(-30, 60) : r.between(-40, 180);
    l.shoulder_abduction = r.uniform() < 0.6f ? r.between(-10, 40) : r.between(-10, 150);
    l.elbow = r.between(0, 145);
    l.wrist = r.between(-30, 30);
    // Hip and knee share this one choice, so the deep ranges of both come together, as in sitting
    // or squatting.
    const bool bent = r.uniform() < 0.3f;
    l.hip_flexion = bent ? r.between(0, 110) : r.between(-20, 40);
    l.hip_abduction = r.between(-10, 35);
    l.knee = bent ? r.between(0, 140) : r.between(0, 40);
    l.ankle = r.between(-20, 35);
}

}  // namespace

// Body_z must hold one depth per pixel, row by row, and come from the same camera and shape;
// joints must be those the shape was built from. Non-finite depths mean no body and keep the label
// 255.
std::vector<std::uint8_t> label_body_parts(const Camera& camera, const body::Joints& joints,
                                           const body::BodyShape& shape, const std::vector<float>& body_z) {
    std::vector<std::uint8_t> labels(static_cast<std::size_t>(kW) * kH, kNoPart);
    // The capsule index decides the part, so a shape with another number of capsules gets no
    // labels at all.
    if (shape.capsules.size() != kCapsules)
        return labels;
    // Unit vector from joint b to joint a. Joints that coincide give a zero vector, whose dot
    // product is never above 0, so the trunk then counts as right.
    auto axis = [&](int a, int b) {
        const TVector3f d = joints[static_cast<std::size_t>(a)] - joints[static_cast<std::size_t>(b)];
        const float len = geometry::lengthf(d);
        return len > 1e-6f ? d * (1.0f / len) : TVector3f{};
    };
    const TVector3f shoulders = axis(NUI_SKELETON_POSITION_SHOULDER_LEFT, NUI_SKELETON_POSITION_SHOULDER_RIGHT);
    const TVector3f hips = axis(NUI_SKELETON_POSITION_HIP_LEFT, NUI_SKELETON_POSITION_HIP_RIGHT);
    WorkImage image;
    for (int row = 0; row < kH; ++row)
        for (int col = 0; col < kW; ++col) {
            const std::size_t i = static_cast<std::size_t>(row) * kW + static_cast<std::size_t>(col);
            if (!std::isfinite(body_z[i]))
                continue;
            image.z[i] = body_z[i];
            const TVector3f p = skeleton_to_world(camera, image.point(col, row));
            // Distances are to the surface, not the axis, and are negative inside. A point 0.12 m
            // from the axis of a 0.10 m capsule scores 0.02 and beats one 0.09 m from the axis of
            // a 0.05 m capsule, which scores 0.04. On a tie the earlier capsule keeps the pixel.
            float best = std::numeric_limits<float>::max();
            std::uint8_t part = kNoPart;
            for (std::size_t c = 0; c < shape.capsules.size(); ++c) {
                const body::Capsule& k = shape.capsules[c];
                const float d = segment_distance(p, k.a, k.b) - k.radius;
                if (d < best) {
                    best = d;
                    const bool upper = c == 0 || c == 3;
                    const TVector3f from =
                        joints[upper ? NUI_SKELETON_POSITION_SPINE : NUI_SKELETON_POSITION_HIP_CENTER];
                    // Both axes run from right to left, so a positive projection means the body's
                    // own left, whichever way the person faces. Upper trunk capsules are split at
                    // the spine along the shoulders, lower ones at the hip centre along the hips.
                    const bool left = geometry::dotf(p - from, upper ? shoulders : hips) > 0;
                    part = static_cast<std::uint8_t>(capsule_part(c, left));
                }
            }
            for (const body::Sphere& s : shape.spheres)
                if (geometry::distancef(p, s.centre) - s.radius < best) {
                    best = geometry::distancef(p, s.centre) - s.radius;
                    part = static_cast<std::uint8_t>(Part::Head);
                }
            labels[i] = part;
        }
    return labels;
}

// The index is offset by a different constant here than in render_part_image, so the scene's draws
// and the pixel draws start from different states.
PartScene random_part_scene(std::uint64_t seed, std::uint64_t index) {
    Random r{mix(seed ^ mix(index + 0x626F6479ull))};
    PartScene s;
    // Height and proportions: long or short legs, arms and trunk for the height.
    const float height = r.between(1.45f, 2.0f);
    body::BodyDimensions& d = s.dimensions = body::dimensions_for_height(height);
    const float legs = r.between(0.92f, 1.08f), arms = r.between(0.92f, 1.08f), trunk = r.between(0.92f, 1.08f);
    d.thigh *= legs;
    d.shank *= legs;
    d.upper_arm *= arms;
    d.forearm *= arms;
    d.trunk *= trunk;
    d.shoulder_half_width *= r.between(0.9f, 1.12f);
    d.hip_half_width *= r.between(0.9f, 1.15f);

    const auto& poses = scenario_poses();
    body::Pose& p = s.pose;
    if (!poses.empty() && r.uniform() < 0.45f) {
        // The remainder keeps the index in range if the float product rounds up to the pool's
        // size.
        p = poses[static_cast<std::size_t>(r.uniform() * static_cast<float>(poses.size())) % poses.size()];
        for (float* a : {&p.trunk_flexion, &p.left.shoulder_flexion, &p.right.shoulder_flexion, &p.left.elbow,
                         &p.right.elbow, &p.left.shoulder_abduction, &p.right.shoulder_abduction})
            *a += r.between(-12, 12);
    } else {
        p = body::Pose{};
        p.trunk_flexion = r.uniform() < 0.6f ? r.between(-10, 25) : r.between(0, 95);
        p.trunk_lateral = r.between(-20, 20);
        p.trunk_torsion = r.between(-35, 35);
        p.neck_flexion = r.between(-20, 40);
        random_limbs(r, p.left);
        random_limbs(r, p.right);
    }
    // The jitter can push a scenario's elbow out of range: 5 degrees less 12 gives -7, which
    // becomes 0.
    p.left.elbow = std::clamp(p.left.elbow, 0.0f, 150.0f);
    p.right.elbow = std::clamp(p.right.elbow, 0.0f, 150.0f);

    // A sensor 0.6 to 1.8 m high, tilted, and the person 1 to 4 m away,
    // anywhere across the view, turned any way.
    s.camera.position = {0, r.between(0.6f, 1.8f), 0};
    s.camera.tilt_deg = r.between(-18, 8);
    const float range = r.between(1.2f, 4.0f), across = r.between(-20, 20) * body::kDegToRad;
    // The sensor looks along -z. A range of 4 m at 20 degrees across gives x about 1.37 and z
    // about -3.76, so the horizontal distance stays at 4 m.
    p.x = range * std::sin(across);
    p.z = -range * std::cos(across);
    p.heading = r.between(-180, 180);

    // Needs the finished dimensions and pose. render_part_image computes the joints again from the
    // same two values, so changing either after this point would part the labels from the shape.
    const body::Joints joints = body::pose_joints(d, p);
    s.shape = body::shape_from_joints(joints, height, 1);
    // Girth, and loose clothes over the trunk and thighs.
    const float girth = r.between(0.85f, 1.3f), loose = r.uniform() < 0.5f ? r.between(0.0f, 0.035f) : 0.0f;
    // Girth is common to the whole body, with up to 8 percent variation per capsule. Clothing is
    // added in metres after the scaling: 0.10 m at 1.2 becomes 0.12, and 0.03 of cloth makes it
    // 0.15. The joints do not move.
    for (std::size_t c = 0; c < s.shape.capsules.size(); ++c) {
        body::Capsule& k = s.shape.capsules[c];
        k.radius *= girth * r.between(0.92f, 1.08f);
        if (k.part == body::BodyPart::Torso || k.part == body::BodyPart::Pelvis || k.part == body::BodyPart::Thigh)
            k.radius += loose;
    }
    for (body::Sphere& sp : s.shape.spheres)
        sp.radius *= r.between(0.9f, 1.15f);
    return s;
}

// Adds to push_sum and push_count without clearing them, so the caller must pass them zeroed or
// holding totals to extend.
bodytrack::PartImage render_part_image(const PartScene& scene, std::uint64_t seed, std::uint64_t index, int samples,
                                       SensorRenderer& renderer, std::array<double, bodytrack::kPartCount>& push_sum,
                                       std::array<int, bodytrack::kPartCount>& push_count) {
    constexpr int kFullW = 640, kFullH = 480;
    std::vector<float> z(static_cast<std::size_t>(kFullW) * kFullH);
    std::vector<std::uint8_t> reflectance(z.size());
    std::vector<std::uint16_t> depth(z.size());
    const std::vector<body::BodyShape> bodies{scene.shape};
    Room room;
    // Puts the wall 1.5 m behind the person, so a body at z -3 has its wall at -4.5.
    room.back_wall_z = scene.pose.z - 1.5f;
    renderer.render_depth_z(scene.camera, room, bodies, z.data(), reflectance.data());
    // The pitch is in bytes, two per pixel. Readings outside 800 to 4000 mm become 0 and drop out
    // of the image below.
    sensor_depth_image(z.data(), reflectance.data(), {0.4f, seed}, {}, index, 0, depth.data(), kFullW * 2, 800, 4000);
    std::vector<float> body_z;
    renderer.render_body_depth(scene.camera, bodies, kW, kH, body_z);

    const body::Joints joints = body::pose_joints(scene.dimensions, scene.pose);
    const std::vector<std::uint8_t> labels = label_body_parts(scene.camera, joints, scene.shape, body_z);

    bodytrack::PartImage out;
    out.z.assign(static_cast<std::size_t>(kW) * kH, bodytrack::kPartBackground);
    std::vector<std::int32_t> body;
    WorkImage work;
    std::array<TVector3f, bodytrack::kPartCount> surface{};
    std::array<int, bodytrack::kPartCount> seen{};
    for (int row = 0; row < kH; ++row)
        for (int col = 0; col < kW; ++col) {
            const std::size_t i = static_cast<std::size_t>(row) * kW + static_cast<std::size_t>(col);
            // Takes every second pixel of every second row to reach the label image's size. The
            // shift removes the three low bits: 17600 becomes 2200 mm, or 2.2 m.
            const float m =
                static_cast<float>(
                    depth[static_cast<std::size_t>(2 * row) * kFullW + static_cast<std::size_t>(2 * col)] >> 3) *
                0.001f;
            // The person as the tracker cuts it out: readings on the body's own surface.
            if (m <= 0 || labels[i] == kNoPart || std::abs(m - body_z[i]) > 0.06f)
                continue;
            // Training sees the noisy reading, while the surface mean below uses the clean depth,
            // so noise does not enter the push values.
            out.z[i] = m;
            body.push_back(static_cast<std::int32_t>(i));
            work.z[i] = body_z[i];
            surface[labels[i]] = surface[labels[i]] + work.point(col, row);
            ++seen[labels[i]];
        }
    const auto centres = bodytrack::part_centres(joints);
    for (std::size_t p = 0; p < seen.size(); ++p) {
        // Too few pixels give an unsteady mean, so a barely visible part adds nothing to the push.
        if (seen[p] < 8)
            continue;
        const TVector3f centre = world_to_skeleton(scene.camera, centres[p]);
        const TVector3f mean = surface[p] * (1.0f / static_cast<float>(seen[p]));
        // Both points are in the sensor's own space, so their lengths are distances from the
        // sensor. A centre at 2.30 m behind a surface averaging 2.20 m adds 0.10.
        push_sum[p] += geometry::lengthf(centre) - geometry::lengthf(mean);
        ++push_count[p];
    }
    Random r{mix(seed ^ mix(index + 0x706978656Cull))};
    const std::size_t n = body.size();
    // Pixels are drawn with replacement, so one can appear twice. An image without body pixels
    // yields no samples.
    for (int k = 0; k < samples && n > 0; ++k) {
        const std::int32_t i = body[static_cast<std::size_t>(r.uniform() * static_cast<float>(n)) % n];
        out.samples.push_back({i, labels[static_cast<std::size_t>(i)]});
    }
    return out;
}

bodytrack::PartForest make_part_forest(const PartSetSettings& settings,
                                       const std::function<void(const std::string&)>& progress) {
    const auto count = static_cast<std::size_t>(std::max(0, settings.images));
    std::vector<bodytrack::PartImage> images(count);
    // Each image's share kept apart and summed in order, whatever the threads.
    std::vector<std::array<double, bodytrack::kPartCount>> push_sums(count);
    std::vector<std::array<int, bodytrack::kPartCount>> push_counts(count);
    // Hands each index to one thread, which writes just that index's slots in the presized
    // vectors, so no lock is needed.
    std::atomic<std::size_t> next{0};
    const std::uint64_t seed = settings.training.seed;
    scenario_poses();  // built once before the threads share it
    auto work = [&] {
        // One renderer per thread, reused for all the images that thread takes.
        SensorRenderer renderer;
        for (std::size_t i = next++; i < count; i = next++)
            images[i] = render_part_image(random_part_scene(seed, i), seed, i, settings.samples, renderer, push_sums[i],
                                          push_counts[i]);
    };
    if (progress)
        progress("rendering " + std::to_string(count) + " bodies");
    std::vector<std::thread> pool;
    // Starts at 1 because the calling thread works too: a setting of 4 starts three more, and 1 or
    // less starts none.
    for (int k = 1; k < settings.training.threads; ++k)
        pool.emplace_back(work);
    work();
    // Training reads every image, so all the threads must have finished first.
    for (std::thread& t : pool)
        t.join();
    if (progress)
        progress("growing " + std::to_string(settings.training.trees) + " trees");
    bodytrack::PartForest forest = bodytrack::train_part_forest(images, settings.training);
    std::array<double, bodytrack::kPartCount> push_sum{};
    std::array<int, bodytrack::kPartCount> push_count{};
    for (std::size_t i = 0; i < count; ++i)
        for (std::size_t p = 0; p < push_sum.size(); ++p) {
            push_sum[p] += push_sums[i][p];
            push_count[p] += push_counts[i][p];
        }
    // Mean offset per part, held to 0 to 0.3 m: a sum of 12 over 100 images gives 0.12. A part
    // that no image showed well enough gets 0.
    for (std::size_t p = 0; p < push_sum.size(); ++p)
        forest.push[p] =
            push_count[p] > 0 ? std::clamp(static_cast<float>(push_sum[p] / push_count[p]), 0.0f, 0.3f) : 0.0f;
    return forest;
}

// Indices start at 0 as in training, so passing the training seed would score the forest on bodies
// it was grown from.
std::array<float, bodytrack::kPartCount + 1> part_accuracy(const bodytrack::PartForest& forest, std::uint64_t seed,
                                                           int count) {
    std::array<int, bodytrack::kPartCount + 1> right{}, all{};
    SensorRenderer renderer;
    // Filled because render_part_image requires them; the result does not use them.
    std::array<double, bodytrack::kPartCount> sum{};
    std::array<int, bodytrack::kPartCount> seen{};
    std::array<float, bodytrack::kPartCount> prob{};
    for (int i = 0; i < count; ++i) {
        const auto index = static_cast<std::uint64_t>(i);
        const bodytrack::PartImage image =
            render_part_image(random_part_scene(seed, index), seed, index, 500, renderer, sum, seen);
        for (const bodytrack::PartImage::Sample& s : image.samples) {
            // Splits the pixel index into column and row: at a width of 320, pixel 6407 is column
            // 7 of row 20.
            forest.classify(image.z.data(), s.pixel % kW, s.pixel / kW, prob);
            // On equal probabilities the part with the lowest number wins.
            const auto best = static_cast<std::size_t>(std::max_element(prob.begin(), prob.end()) - prob.begin());
            const int hit = best == s.part ? 1 : 0;
            right[s.part] += hit;
            ++all[s.part];
            right.back() += hit;
            ++all.back();
        }
    }
    std::array<float, bodytrack::kPartCount + 1> out{};
    // A part without samples reports 0, the same as one the forest never got right.
    for (std::size_t p = 0; p < out.size(); ++p)
        out[p] = all[p] > 0 ? static_cast<float>(right[p]) / static_cast<float>(all[p]) : 0.0f;
    return out;
}

}  // namespace sim
