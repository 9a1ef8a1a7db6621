/*
 * Draws one synthetic person standing in front of a back wall, as a skeleton, a depth image and a
 * colour image that agree with each other. A time stamp is turned into joint positions in the
 * sensor's tilted space; the skeleton copies them, and render rasterises the same joints into a
 * millimetre depth map. Both images are then composed from that map over a background kept in
 * per-view scratch. The pose depends on nothing but time, height and tilt, so equal inputs repeat
 * the same frame.
 */
#include "runtimes/sim/standing_worker_source.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace sim {
namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
// Used as a slope, not an angle: metres sideways per pixel at one metre of depth. The image edge,
// 320 pixels from the centre, is thus 0.56 m off axis at 1 m.
constexpr float kPixelAngle = 0.003501f / 2.0f;  // 640 x 480
constexpr float kPi = 3.14159265f;
constexpr float kWallDistance = 3.6f;            // the back wall, metres ahead of the sensor
// Both limits are inclusive; a depth outside them leaves the pixel at 0, which stands for no
// reading. The upper limit shifted left by three is 32000, so packed values fit 16 bits.
constexpr int kMinReadingMm = 800;
constexpr int kMaxReadingMm = 4000;
constexpr float kColorOffset = 0.025f;           // colour camera, to the sensor's right

struct P3 {
    float x, y, z;
};

// The worker at rest, facing the sensor: x towards his right, y up from the
// floor, z away from the sensor relative to where he stands.
constexpr std::array<P3, NUI_SKELETON_POSITION_COUNT> kRest = {{
    {0.00f, 0.95f, 0.00f},    // hip centre
    {0.00f, 1.12f, 0.01f},    // spine
    {0.00f, 1.44f, 0.00f},    // shoulder centre
    {0.00f, 1.63f, -0.01f},   // head
    {-0.19f, 1.41f, 0.00f},   // shoulder left
    {-0.23f, 1.13f, 0.01f},   // elbow left
    {-0.25f, 0.88f, 0.00f},   // wrist left
    {-0.25f, 0.80f, -0.01f},  // hand left
    {0.19f, 1.41f, 0.00f},    // shoulder right
    {0.23f, 1.13f, 0.01f},    // elbow right
    {0.25f, 0.88f, 0.00f},    // wrist right (animated)
    {0.25f, 0.80f, -0.01f},   // hand right (animated)
    {-0.10f, 0.92f, 0.00f},   // hip left
    {-0.11f, 0.51f, -0.01f},  // knee left
    {-0.12f, 0.09f, 0.02f},   // ankle left
    {-0.13f, 0.03f, -0.08f},  // foot left
    {0.10f, 0.92f, 0.00f},    // hip right
    {0.11f, 0.51f, -0.01f},   // knee right
    {0.12f, 0.09f, 0.02f},    // ankle right
    {0.13f, 0.03f, -0.08f},   // foot right
}};

struct Bone {
    int a, b;
    float radius;
};

// The joint numbers index kRest and so follow the order of the skeleton position enum; reordering
// either breaks the body. Radii are in metres. The head has no bone beyond the neck and is drawn
// separately.
constexpr std::array<Bone, 19> kBones = {{
    {0, 1, 0.14f},   {1, 2, 0.16f},   {2, 3, 0.06f},   {2, 4, 0.07f},   {4, 5, 0.055f},
    {5, 6, 0.045f},  {6, 7, 0.04f},   {2, 8, 0.07f},   {8, 9, 0.055f},  {9, 10, 0.045f},
    {10, 11, 0.04f}, {0, 12, 0.10f},  {12, 13, 0.075f}, {13, 14, 0.055f}, {14, 15, 0.045f},
    {0, 16, 0.10f},  {16, 17, 0.075f}, {17, 18, 0.055f}, {18, 19, 0.045f},
}};
constexpr float kHeadRadius = 0.11f;

// Clamping lets callers add shading without checking the range: (300, -5, 16) gives 0xFFFF0010.
// Blue is the lowest byte and the top byte is always 255.
std::uint32_t bgrx(int r, int g, int b) {
    auto c = [](int v) { return static_cast<std::uint32_t>(std::clamp(v, 0, 255)); };
    return c(b) | (c(g) << 8) | (c(r) << 16) | 0xFF000000u;
}

bool seated(DWORD flags) { return (flags & NUI_SKELETON_TRACKING_FLAG_ENABLE_SEATED_SUPPORT) != 0; }

// Relies on the enum placing both legs, from the left hip to the right foot, after all arm joints.
bool lower_body(int joint) { return joint == NUI_SKELETON_POSITION_HIP_CENTER || joint >= NUI_SKELETON_POSITION_HIP_LEFT; }

}  // namespace

// Poses the body in level, floor-based coordinates first, then moves it into the sensor's space.
// The sway, breathing and forearm periods of 5, 4 and 8 seconds make the whole motion repeat every
// 40 seconds.
std::array<Vector4, NUI_SKELETON_POSITION_COUNT> StandingWorkerSource::joints_at(std::int64_t t_ms, float height,
                                                                                 LONG tilt_deg) {
    const float t = static_cast<float>(t_ms) / 1000.0f;
    const float sway = 0.015f * std::sin(2.0f * kPi * t / 5.0f);
    const float breath = 0.004f * std::sin(2.0f * kPi * t / 4.0f);
    // The right forearm rises slowly between 10 and 70 degrees of flexion.
    const float flexion = (40.0f + 30.0f * std::sin(2.0f * kPi * t / 8.0f)) * kPi / 180.0f;

    std::array<P3, NUI_SKELETON_POSITION_COUNT> p = kRest;
    const P3 elbow = p[NUI_SKELETON_POSITION_ELBOW_RIGHT];
    // A unit vector from the elbow: flexion 0 hangs straight down, 90 degrees would point at the
    // sensor. Wrist and hand lie on it at 0.25 m and 0.33 m, which keeps the forearm's length
    // constant. At time 0 flexion is 40 degrees, putting the wrist at about y 0.94, z -0.15.
    const P3 forearm{0.0f, -std::cos(flexion), -std::sin(flexion)};  // forward is towards the sensor
    p[NUI_SKELETON_POSITION_WRIST_RIGHT] = {elbow.x + 0.01f, elbow.y + 0.25f * forearm.y, elbow.z + 0.25f * forearm.z};
    p[NUI_SKELETON_POSITION_HAND_RIGHT] = {elbow.x + 0.01f, elbow.y + 0.33f * forearm.y, elbow.z + 0.33f * forearm.z};
    for (std::size_t j = 0; j < p.size(); ++j) {
        // The shift grows with height, so the head moves by about the full 1.5 cm while the ankles
        // move by less than 1 mm. It is computed before breathing changes y.
        p[j].x += sway * (p[j].y / 1.6f);  // the body pivots about the ankles
        // Breathing lifts the trunk, head and arms by up to 4 mm, the spine by half of that; hips
        // and legs stay put. The range test needs the two arms to be contiguous in the enum.
        if (j == NUI_SKELETON_POSITION_SPINE || j == NUI_SKELETON_POSITION_SHOULDER_CENTER ||
            j == NUI_SKELETON_POSITION_HEAD || (j >= NUI_SKELETON_POSITION_SHOULDER_LEFT && j <= NUI_SKELETON_POSITION_HAND_RIGHT))
            p[j].y += breath * (j == NUI_SKELETON_POSITION_SPINE ? 0.5f : 1.0f);
    }

    const float tilt = static_cast<float>(tilt_deg) * kPi / 180.0f;
    const float c = std::cos(tilt);
    const float s = std::sin(tilt);
    std::array<Vector4, NUI_SKELETON_POSITION_COUNT> out{};
    for (std::size_t j = 0; j < p.size(); ++j) {
        // Makes the sensor the origin, then rotates by its tilt. With a tilt of 10 degrees, a
        // point level with the sensor and 2 m ahead lands at y -0.35, z 1.97: looking up moves it
        // down in the view.
        const float y = p[j].y - height;
        const float z = kDistance + p[j].z;
        out[j] = {p[j].x, y * c - z * s, y * s + z * c, 1.0f};
    }
    return out;
}

// Fills whichever outputs have a non-null pointer in frame. All of them come from one set of
// joints, so skeleton and images cannot drift apart.
void StandingWorkerSource::produce(std::int64_t t_ms, const SensorView& view, SensorFrame& frame) {
    const auto joints = joints_at(t_ms, view.height, view.tilt_deg);

    if (frame.skeleton) {
        NUI_SKELETON_FRAME& f = *frame.skeleton;
        const float tilt = static_cast<float>(view.tilt_deg) * kPi / 180.0f;
        // The floor plane in sensor space: its dot product with a joint, w being 1, gives the
        // joint's height above the floor. It undoes the rotation in joints_at, so both must use
        // the same sign of tilt.
        f.vFloorClipPlane = {0.0f, std::cos(tilt), std::sin(tilt), view.height};
        f.vNormalToGravity = {0.0f, std::cos(tilt), std::sin(tilt), 0.0f};
        // Clears every slot before the first is filled, leaving exactly one tracked person.
        f.SkeletonData = {};
        NUI_SKELETON_DATA& d = f.SkeletonData[0];
        d.eTrackingState = NUI_SKELETON_TRACKED;
        d.dwTrackingID = kTrackingId;
        d.Position = joints[NUI_SKELETON_POSITION_HIP_CENTER];
        for (int j = 0; j < NUI_SKELETON_POSITION_COUNT; ++j) {
            const auto k = static_cast<std::size_t>(j);
            // Seated mode blanks the hip centre and legs in the joint list, but d.Position above
            // still carries the hip centre, and the images still show the legs.
            if (seated(view.tracking_flags) && lower_body(j)) {
                d.SkeletonPositions[k] = {};
                d.eSkeletonPositionTrackingState[k] = NUI_SKELETON_POSITION_NOT_TRACKED;
            } else {
                d.SkeletonPositions[k] = joints[k];
                d.eSkeletonPositionTrackingState[k] = NUI_SKELETON_POSITION_TRACKED;
            }
        }
    }

    // Skeleton-only frames stop here and avoid the cost of rasterising.
    if (!frame.depth && !frame.color)
        return;
    // The scratch is picked by view index. Views of different height or tilt sharing an index
    // would rebuild the background on each call.
    Scratch& scratch = scratch_[view.index];
    render(view, joints, scratch);
    const Background& bg = scratch.background;

    if (frame.depth) {
        for (int r = 0; r < kHeight; ++r) {
            // The pitch is in bytes, so the row offset is applied to a byte pointer before casting
            // to 16-bit pixels.
            auto* row = reinterpret_cast<std::uint16_t*>(reinterpret_cast<std::uint8_t*>(frame.depth) +
                                                         static_cast<std::ptrdiff_t>(r) * frame.depth_pitch);
            for (int c = 0; c < kWidth; ++c) {
                const auto i = static_cast<std::size_t>(r * kWidth + c);
                // The worker's map holds plain millimetres and is packed here, with player index 1
                // in the low three bits, matching skeleton slot 0; 2000 mm becomes 16001. The
                // background is stored already shifted, with player index 0.
                row[c] = scratch.depth[i] ? static_cast<std::uint16_t>(scratch.depth[i] << 3 | 1) : bg.depth[i];
            }
        }
    }

    if (frame.color) {
        // The colour camera sits 2.5 cm to the side: the worker shows a few
        // pixels further right than in the depth image.
        const int shift = static_cast<int>(std::lround(kColorOffset / (kDistance * kPixelAngle)));
        const float tilt = static_cast<float>(view.tilt_deg) * kPi / 180.0f;
        const float ct = std::cos(tilt);
        const float st = std::sin(tilt);
        for (int r = 0; r < kHeight; ++r) {
            auto* row = frame.color + static_cast<std::ptrdiff_t>(r) * frame.color_pitch;
            for (int c = 0; c < kWidth; ++c) {
                const auto i = static_cast<std::size_t>(r * kWidth + c);
                std::uint32_t px = bg.color[i];
                // Looks up the depth pixel that far to the left, which moves the worker right. The
                // first shift columns have no source and show background.
                const int src = c - shift;
                if (src >= 0) {
                    const auto w = static_cast<std::size_t>(r * kWidth + src);
                    if (const std::uint16_t mm = scratch.depth[w]) {
                        const float z = static_cast<float>(mm) / 1000.0f;
                        const float y = -static_cast<float>(r - kHeight / 2) * kPixelAngle * z;
                        // Turns the pixel back into a height above the floor, reversing the tilt,
                        // so the colour bands stay on the same parts of the body whatever the
                        // sensor's height or tilt. Bands go by height alone, not by joint.
                        const float world_y = view.height + y * ct + z * st;
                        // Surfaces nearer than kDistance get brighter, by 4 levels for each 0.1 m,
                        // which gives the body some relief.
                        const int shade = static_cast<int>(40.0f * (kDistance - z));
                        if (world_y > 1.52f)
                            px = bgrx(224 + shade, 180 + shade, 150 + shade);  // head
                        else if (world_y > 0.92f)
                            px = bgrx(40 + shade, 90 + shade, 170 + shade);  // shirt
                        else if (world_y > 0.10f)
                            px = bgrx(55 + shade, 55 + shade, 70 + shade);  // trousers
                        else
                            px = bgrx(25, 20, 20);  // shoes
                    }
                }
                std::memcpy(row + 4 * c, &px, 4);
            }
        }
    }
}

// Leaves the worker's depth in scratch.depth, in millimetres with 0 where he is absent, and the
// empty room in scratch.background.
void StandingWorkerSource::render(const SensorView& view,
                                  const std::array<Vector4, NUI_SKELETON_POSITION_COUNT>& joints, Scratch& scratch) {
    constexpr auto kPixels = static_cast<std::size_t>(kWidth * kHeight);
    Background& bg = scratch.background;
    // The room depends only on height and tilt, so its per-pixel ray casting is repeated only when
    // one of them changes. Anything else that came to affect the room would have to join this
    // test.
    if (bg.height != view.height || bg.tilt != view.tilt_deg) {
        bg.height = view.height;
        bg.tilt = view.tilt_deg;
        bg.depth.assign(kPixels, 0);
        bg.color.assign(kPixels, bgrx(0, 0, 0));
        const float tilt = static_cast<float>(view.tilt_deg) * kPi / 180.0f;
        const float ct = std::cos(tilt);
        const float st = std::sin(tilt);
        for (int r = 0; r < kHeight; ++r) {
            for (int c = 0; c < kWidth; ++c) {
                // The pixel's ray in skeleton space (z = 1), then in the
                // level frame of the sensor.
                const float dx = static_cast<float>(c - kWidth / 2) * kPixelAngle;
                const float dy_cam = -static_cast<float>(r - kHeight / 2) * kPixelAngle;
                const float dy = dy_cam * ct + st;
                const float dz = -dy_cam * st + ct;
                // As the ray has z = 1 in sensor space, t is directly the depth of the hit rather
                // than the distance along the ray. The start value means nothing was hit.
                float t = 1e9f;
                bool floor = false;
                // Only a descending ray meets the floor. From 1 m up without tilt, the bottom row
                // has dy of about -0.418 and hits at 2.39 m, before the wall; the centre row has
                // dy 0 and reaches the wall at 3.6 m.
                if (dy < 0.0f) {
                    t = -view.height / dy;
                    floor = true;
                }
                if (dz > 0.0f && kWallDistance / dz < t) {
                    t = kWallDistance / dz;
                    floor = false;
                }
                if (t >= 1e9f)
                    continue;
                const auto i = static_cast<std::size_t>(r * kWidth + c);
                const int mm = static_cast<int>(std::lround(t * 1000.0f));
                // Out-of-range hits keep depth 0 but are still coloured below.
                if (mm >= kMinReadingMm && mm <= kMaxReadingMm)
                    bg.depth[i] = static_cast<std::uint16_t>(mm << 3);
                const int fade = static_cast<int>(18.0f * t);
                if (floor) {
                    const float fx = dx * t;
                    const float fz = dz * t;
                    // Half-metre checkerboard. Comparing with 0 rather than 1 matters left of the
                    // centre, where the sum can be negative and the remainder -1.
                    const bool tile = (static_cast<int>(std::floor(fx / 0.5f)) + static_cast<int>(std::floor(fz / 0.5f))) % 2 != 0;
                    bg.color[i] = tile ? bgrx(170 - fade, 150 - fade, 120 - fade) : bgrx(140 - fade, 122 - fade, 96 - fade);
                } else {
                    const float wy = view.height + dy * t;
                    const int g = static_cast<int>(200.0f - 12.0f * wy);
                    bg.color[i] = bgrx(g - 20, g - 8, g);
                }
            }
        }
    }

    // The worker: capsules around the bones and a ball for the head, the
    // nearest surface wins.
    scratch.depth.assign(kPixels, 0);
    auto project = [](const Vector4& p, float& col, float& row) {
        col = static_cast<float>(kWidth / 2) + p.x / (p.z * kPixelAngle);
        row = static_cast<float>(kHeight / 2) - p.y / (p.z * kPixelAngle);
    };
    // Keeps the nearest surface per pixel, so the order of drawing is irrelevant. 0 can mark an
    // empty pixel because accepted readings start at 800. There is no bounds check: callers must
    // pass pixels inside the image.
    auto plot = [&](int c, int r, float z) {
        const auto i = static_cast<std::size_t>(r * kWidth + c);
        const int mm = static_cast<int>(std::lround(z * 1000.0f));
        if (mm < kMinReadingMm || mm > kMaxReadingMm)
            return;
        if (scratch.depth[i] == 0 || scratch.depth[i] > mm)
            scratch.depth[i] = static_cast<std::uint16_t>(mm);
    };
    auto capsule = [&](const Vector4& a, const Vector4& b, float radius) {
        // Projection divides by z, so a bone with an end at or behind the sensor is dropped whole.
        if (a.z <= 0.1f || b.z <= 0.1f)
            return;
        float ca, ra, cb, rb;
        project(a, ca, ra);
        project(b, cb, rb);
        // One pixel radius serves the whole bone, taken from its nearer end, where it appears
        // widest.
        const float rpx = radius / (std::min(a.z, b.z) * kPixelAngle);
        // The bounding box is clipped to the image, which is what plot relies on; a bone entirely
        // outside gives an empty loop.
        const int c0 = std::max(0, static_cast<int>(std::floor(std::min(ca, cb) - rpx)));
        const int c1 = std::min(kWidth - 1, static_cast<int>(std::ceil(std::max(ca, cb) + rpx)));
        const int r0 = std::max(0, static_cast<int>(std::floor(std::min(ra, rb) - rpx)));
        const int r1 = std::min(kHeight - 1, static_cast<int>(std::ceil(std::max(ra, rb) + rpx)));
        const float ux = cb - ca;
        const float uy = rb - ra;
        const float len2 = ux * ux + uy * uy;
        for (int r = r0; r <= r1; ++r) {
            for (int c = c0; c <= c1; ++c) {
                const float px = static_cast<float>(c) - ca;
                const float py = static_cast<float>(r) - ra;
                // Position of the closest point on the bone's axis, 0 at a and 1 at b; clamping
                // rounds the ends. A bone of zero length on screen uses 0, avoiding a division by
                // zero.
                const float s = len2 > 0.0f ? std::clamp((px * ux + py * uy) / len2, 0.0f, 1.0f) : 0.0f;
                const float ex = px - s * ux;
                const float ey = py - s * uy;
                const float d2 = (ex * ex + ey * ey) / (rpx * rpx);
                if (d2 > 1.0f)
                    continue;
                const float centre = a.z + s * (b.z - a.z);
                // Bulges the surface towards the sensor: a full radius nearer on the axis, level
                // with the axis at the rim where d2 is 1.
                plot(c, r, centre - radius * std::sqrt(1.0f - d2));
            }
        }
    };
    for (const Bone& bone : kBones)
        capsule(joints[static_cast<std::size_t>(bone.a)], joints[static_cast<std::size_t>(bone.b)], bone.radius);
    const Vector4& head = joints[NUI_SKELETON_POSITION_HEAD];
    // With both ends equal the capsule becomes a ball.
    capsule(head, head, kHeadRadius);
}

}  // namespace sim
