/*
 * These tests draw simple bodies made of capsules and spheres with SensorRenderer and check chosen
 * pixels of the depth, colour and body depth images. Most place a body in world space, project a
 * known surface point through the same camera to find its pixel, and compare the value there with
 * the expected depth, player index or colour. A packed depth pixel holds millimetres above three
 * bits of player index, and 0 stands for no reading. The CameraModel tests pin down the world to
 * skeleton transform on which those expected positions rest.
 */
#include "runtimes/sim/worker/render.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace {

using body::BodyPart;
using body::BodyShape;
using body::Capsule;
using body::Sphere;
using geometry::TVector3f;
using sim::Camera;
using sim::Room;

constexpr int kW = 640;
constexpr int kH = 480;
constexpr float kDegToRad = 3.14159265f / 180.0f;

// A person standing at world z = zc facing +z (towards a sensor at the origin),
// his right side at world -x.
BodyShape person(float x, float zc, std::uint8_t player) {
    BodyShape b;
    // The torso's front is its radius nearer than zc: with zc = -2.2 it lies at z = -2.05. Several
    // tests below use such surface points, so changing a radius here moves their expected depths.
    b.capsules.push_back({{x, 1.0f, zc}, {x, 1.4f, zc}, 0.15f, player, BodyPart::Torso});
    // This is the one arm, at world -x, so the fixture is not symmetrical and a mirrored image
    // would put it on the wrong side.
    b.capsules.push_back({{x - 0.25f, 1.45f, zc}, {x - 0.27f, 0.95f, zc}, 0.05f, player, BodyPart::UpperArm});
    b.capsules.push_back({{x - 0.1f, 0.9f, zc}, {x - 0.1f, 0.1f, zc}, 0.07f, player, BodyPart::Thigh});
    b.capsules.push_back({{x + 0.1f, 0.9f, zc}, {x + 0.1f, 0.1f, zc}, 0.07f, player, BodyPart::Thigh});
    b.spheres.push_back({{x, 1.65f, zc}, 0.1f, player, BodyPart::Head});
    return b;
}

struct DepthImage {
    std::vector<std::uint16_t> px = std::vector<std::uint16_t>(kW * kH);
    std::uint16_t at(int col, int row) const { return px[static_cast<std::size_t>(row * kW + col)]; }
};

DepthImage depth(const Camera& cam, const std::vector<BodyShape>& bodies, Room room = {},
                 sim::RenderOptions options = {}) {
    // A new renderer for each call keeps state from an earlier image out of the result.
    sim::SensorRenderer r;
    DepthImage img;
    r.render_depth(cam, room, bodies, options, img.px.data(), kW * 2);
    return img;
}

// The depth pixel a world point falls on.
bool pixel_of(const Camera& cam, const TVector3f& world, int& col, int& row) {
    // col and row may be used as indices only when this returns true. A projected column of 639.6
    // rounds to 640 and is rejected, although the unrounded position lies inside the image.
    float c = 0, r = 0;
    if (!sim::project_to_depth_pixel(sim::world_to_skeleton(cam, world), c, r))
        return false;
    col = static_cast<int>(std::lround(c));
    row = static_cast<int>(std::lround(r));
    return col >= 0 && col < kW && row >= 0 && row < kH;
}

// The shift drops the player index: 2050 mm with player 1 is packed as 16401 and gives 2.05.
float metres(std::uint16_t packed) { return static_cast<float>(packed >> 3) / 1000.0f; }

// The point of the fixture's surface facing the camera: radius away from
// centre towards the camera, horizontally for a point on an upright side.
struct SurfacePoint {
    const char* what;
    TVector3f centre;
    float radius;
    bool upright_side;

    TVector3f facing(const Camera& cam) const {
        // For an upright side the vertical part is dropped, so the step away from the axis stays
        // level. From a camera at x = 0, z = 0 the torso centre at z = -2.2 gives the surface
        // point z = -2.2 + 0.15 = -2.05. The camera must not sit at the centre, or on the axis of
        // an upright side, as the length would be zero.
        TVector3f d{cam.position.x - centre.x, upright_side ? 0.0f : cam.position.y - centre.y,
                    cam.position.z - centre.z};
        const float k = radius / std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        return {centre.x + d.x * k, centre.y + d.y * k, centre.z + d.z * k};
    }
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// SurfacePoint. It makes failures show the name of the point.
void PrintTo(const SurfacePoint& p, std::ostream* os) { *os << p.what; }

class RenderDepthSurface : public ::testing::TestWithParam<SurfacePoint> {};

TEST_P(RenderDepthSurface, PointLandsOnBodyPixelsWithItsDepthAndPlayerOne) {
    // The second camera is shifted, turned and tilted, so the test also covers a pose in which all
    // parts of the transform matter.
    for (const Camera cam : {Camera{}, Camera{{0.3f, 1.1f, 0.2f}, 8.0f, -6.0f}}) {
        const DepthImage img = depth(cam, {person(0, -2.2f, 1)});
        const TVector3f point = GetParam().facing(cam);
        int col = 0, row = 0;
        ASSERT_TRUE(pixel_of(cam, point, col, row));
        const std::uint16_t v = img.at(col, row);
        EXPECT_EQ(v & 7, 1);
        // Depth is the distance along the camera's axis, skeleton z, and not the length of the
        // ray. The 15 mm allow for rounding the point to a whole pixel on a curved surface.
        EXPECT_NEAR(metres(v), sim::world_to_skeleton(cam, point).z, 0.015f);
    }
}

INSTANTIATE_TEST_SUITE_P(Fixture, RenderDepthSurface,
                         ::testing::Values(SurfacePoint{"torso", {0.0f, 1.2f, -2.2f}, 0.15f, true},
                                           SurfacePoint{"head", {0.0f, 1.65f, -2.2f}, 0.1f, false},
                                           SurfacePoint{"left_thigh", {0.1f, 0.5f, -2.2f}, 0.07f, true},
                                           SurfacePoint{"right_arm", {-0.26f, 1.2f, -2.2f}, 0.05f, true},
                                           SurfacePoint{"right_arm_lower_end", {-0.27f, 0.95f, -2.2f}, 0.05f, false},
                                           SurfacePoint{"left_thigh_lower_end", {0.1f, 0.1f, -2.2f}, 0.07f, false}),
                         [](const ::testing::TestParamInfo<SurfacePoint>& p) { return std::string(p.param.what); });

TEST(RenderDepth, SecondPersonInFrontCarriesIndexTwoAndHidesTheWorker) {
    const Camera cam;
    const DepthImage img = depth(cam, {person(0, -2.2f, 1), person(0.25f, -1.5f, 2)});
    int col = 0, row = 0;
    // Torso of the second person, in front of the worker's torso.
    ASSERT_TRUE(pixel_of(cam, {0.25f, 1.2f, -1.35f}, col, row));
    EXPECT_EQ(img.at(col, row) & 7, 2);
    EXPECT_NEAR(metres(img.at(col, row)), 1.35f, 0.015f);
    // The worker's right arm stays in view beside him.
    ASSERT_TRUE(pixel_of(cam, {-0.26f, 1.2f, -2.15f}, col, row));
    // The sight line to this arm passes z = -1.5 at x = -0.26 * 1.5 / 2.15 = -0.18, clear of the
    // second person's own right arm near x = -0.01.
    EXPECT_EQ(img.at(col, row) & 7, 1);
}

TEST(RenderDepthZ, IsThePackedDepthUnpackedWithoutRangeAndCarriesEachSurfacesReflectance) {
    const Camera cam;
    BodyShape worker = person(0, -2.2f, 1);
    // The foot points towards the camera and ends at z = -2.0 - 0.05 = -1.95, so the sample at
    // -1.96 below falls on its tip.
    worker.capsules.push_back({{0.1f, 0.05f, -2.2f}, {0.1f, 0.05f, -2.0f}, 0.05f, 1, BodyPart::Foot});
    const DepthImage packed = depth(cam, {worker});
    sim::SensorRenderer r;
    std::vector<float> z(kW * kH);
    std::vector<std::uint8_t> reflectance(kW * kH);
    r.render_depth_z(cam, Room{}, {worker}, z.data(), reflectance.data());
    int beyond_range = 0;
    // Where the packed image has a reading, the two depths may differ by little more than the 1 mm
    // lost to whole millimetres. Where it has none, the unpacked depth must still hold the real
    // surface, which the count of back wall pixels shows.
    for (std::size_t i = 0; i < z.size(); ++i) {
        if (packed.px[i] != 0)
            ASSERT_NEAR(z[i], metres(packed.px[i]), 0.0011f) << i;
        else
            beyond_range += z[i] > 4.0f && z[i] < 5.0f;  // the back wall, 4.5 m away
    }
    // The count has to exceed 64,000 pixels, the equivalent of 100 full rows, so a few stray
    // values cannot satisfy it.
    EXPECT_GT(beyond_range, kW * 100);
    auto reflectance_at = [&](const TVector3f& world) {
        int col = 0, row = 0;
        // EXPECT is used because GoogleTest's ASSERT macros need a function that returns void, and
        // this lambda returns a value.
        EXPECT_TRUE(pixel_of(cam, world, col, row));
        return static_cast<int>(reflectance[static_cast<std::size_t>(row * kW + col)]);
    };
    const int torso = reflectance_at({0.0f, 1.2f, -2.05f}), thigh = reflectance_at({0.1f, 0.5f, -2.13f});
    const int foot = reflectance_at({0.1f, 0.05f, -1.96f});
    const int floor = reflectance_at({1.0f, 0.0f, -2.0f}), wall = reflectance_at({1.5f, 2.0f, -4.5f});
    // Only the order of the reflectances is checked, so their values can be adjusted as long as
    // the order holds and the foot stays above zero.
    EXPECT_GT(torso, thigh);
    EXPECT_GT(thigh, foot);
    EXPECT_GT(foot, 0);
    EXPECT_GT(floor, foot);
    EXPECT_GT(wall, floor);
}

struct RangeCase {
    bool near_mode;
    float distance;  // of the body surface at the image centre
    bool reading;
};

void PrintTo(const RangeCase& c, std::ostream* os) {
    *os << (c.near_mode ? "near mode, " : "default mode, ") << c.distance << " m";
}

class RenderDepthRange : public ::testing::TestWithParam<RangeCase> {};

TEST_P(RenderDepthRange, SurfaceOutsideTheModesRangeReadsZero) {
    const RangeCase c = GetParam();
    const Camera cam;
    BodyShape ball;
    // The centre is one radius behind the wanted surface: for a distance of 0.85 m it lies at z =
    // -0.95 and the front of the ball at -0.85.
    ball.spheres.push_back({{0.0f, 0.8f, -c.distance - 0.1f}, 0.1f, 1, BodyPart::Head});
    // The wall is moved to 20 m, beyond the range of both modes, so a reading at the centre can
    // come only from the ball.
    const DepthImage img = depth(cam, {ball}, Room{-20.0f}, sim::RenderOptions{c.near_mode});
    const std::uint16_t v = img.at(320, 240);
    if (c.reading) {
        EXPECT_EQ(v & 7, 1);
        EXPECT_NEAR(static_cast<int>(v >> 3), std::lround(c.distance * 1000.0f), 1);
    } else {
        // The whole pixel must be zero, so the player index disappears together with the depth.
        EXPECT_EQ(v, 0);
    }
}

// Two distances tell the modes apart: 0.5 m reads in near mode although 0.6 m is too close by
// default, and 3.5 m is too far in near mode although 3.9 m reads by default.
INSTANTIATE_TEST_SUITE_P(Modes, RenderDepthRange,
                         ::testing::Values(RangeCase{false, 0.6f, false}, RangeCase{false, 0.85f, true},
                                           RangeCase{false, 3.9f, true}, RangeCase{false, 4.2f, false},
                                           RangeCase{true, 0.5f, true}, RangeCase{true, 0.35f, false},
                                           RangeCase{true, 2.9f, true}, RangeCase{true, 3.5f, false}),
                         [](const ::testing::TestParamInfo<RangeCase>& p) {
                             // GoogleTest allows no dots in parameter names, so the distance is
                             // given in millimetres: 0.85 m in default mode becomes
                             // DefaultAt850mm. Rounding keeps a float just below a whole number
                             // from losing a millimetre.
                             return std::string(p.param.near_mode ? "Near" : "Default") + "At" +
                                    std::to_string(std::lround(p.param.distance * 1000.0f)) + "mm";
                         });

TEST(RenderDepth, BackWallReadsItsDistanceAndZeroBeyondRange) {
    // Sensor 1.5 m in front of the wall's origin side: the wall 3 m ahead.
    const DepthImage near_wall = depth(Camera{{0.0f, 1.0f, -1.5f}, 0.0f, 0.0f}, {}, Room{-4.5f});
    // The camera at z = -1.5 is 3 m from the wall at -4.5. The exact match also requires player
    // index 0 for the room.
    EXPECT_EQ(near_wall.at(320, 240), 3000 << 3);
    const DepthImage far_wall = depth(Camera{}, {}, Room{-5.5f});
    EXPECT_EQ(far_wall.at(320, 240), 0);
    // A wall square to the camera has the same depth across the image, so the corner is out of
    // range just like the centre.
    EXPECT_EQ(far_wall.at(10, 10), 0);
}

struct FloorCase {
    float tilt_deg;
    int row;
};

void PrintTo(const FloorCase& c, std::ostream* os) { *os << "tilt " << c.tilt_deg << ", row " << c.row; }

class RenderDepthFloor : public ::testing::TestWithParam<FloorCase> {};

// The ray of row r leaves the tilted camera with vertical slope
// v cos(tilt) + sin(tilt), v = (240 - r) k, and meets the floor h below.
TEST_P(RenderDepthFloor, FloorDepthAtARowFollowsTheTilt) {
    const FloorCase c = GetParam();
    const float h = 0.8f;
    const Camera cam{{0.0f, h, 0.0f}, 0.0f, c.tilt_deg};
    // The wall is put 100 m away so that it cannot cut off the floor within the range.
    const DepthImage img = depth(cam, {}, Room{-100.0f});
    const float v = (240.0f - static_cast<float>(c.row)) * sim::kDepthPixelAngle;
    const float t = c.tilt_deg * kDegToRad;
    // With a tilt of -20 degrees, row 240 has v = 0 and z = 0.8 / sin(20 degrees) = 2.34 m.
    // Without tilt, z is inversely proportional to the rows below the centre: row 360 sees the
    // floor at half the distance of row 300.
    const float z = -h / (v * std::cos(t) + std::sin(t));
    // The camera has no roll, so the floor depth is the same along a row, from the first column to
    // the last.
    for (int col : {0, 320, 639}) {
        const std::uint16_t packed = img.at(col, c.row);
        // A ray that rises above the horizon gives a negative z, which this branch would also
        // treat as no reading.
        if (z < 0.8f || z > 4.0f) {
            EXPECT_EQ(packed, 0) << "column " << col;
        } else {
            EXPECT_EQ(packed & 7, 0);
            EXPECT_NEAR(metres(packed), z, 0.002f) << "column " << col;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, RenderDepthFloor,
                         ::testing::Values(FloorCase{0, 300}, FloorCase{0, 360}, FloorCase{0, 420}, FloorCase{0, 479},
                                           FloorCase{-20, 240}, FloorCase{-10, 300}, FloorCase{10, 479},
                                           FloorCase{10, 400}),
                         [](const ::testing::TestParamInfo<FloorCase>& p) {
                             // A minus sign is not allowed in a parameter name, so -20 at row 240
                             // becomes TiltMinus20Row240.
                             const int deg = static_cast<int>(p.param.tilt_deg);
                             return "Tilt" + std::string(deg < 0 ? "Minus" : "") + std::to_string(std::abs(deg)) +
                                    "Row" + std::to_string(p.param.row);
                         });

TEST(RenderDepth, PitchBeyondTheRowLeavesTheBytesBetweenRowsUntouched) {
    // The pitch is in bytes, 1280 of pixels and 36 of padding. It has to stay even so that rows of
    // 16-bit pixels remain aligned.
    constexpr int kPitch = kW * 2 + 36;
    // The buffer is filled with 0xAB, so any write into the padding shows up as a changed byte.
    std::vector<std::uint8_t> buf(static_cast<std::size_t>(kPitch) * kH, 0xAB);
    sim::SensorRenderer r;
    r.render_depth(Camera{}, Room{}, {person(0, -2.2f, 1)}, {}, reinterpret_cast<std::uint16_t*>(buf.data()), kPitch);
    for (int row = 0; row < kH; ++row)
        for (int i = kW * 2; i < kPitch; ++i)
            ASSERT_EQ(buf[static_cast<std::size_t>(row * kPitch + i)], 0xAB) << "row " << row;
    std::uint16_t last = 0;
    std::memcpy(&last, &buf[static_cast<std::size_t>(479 * kPitch + 320 * 2)], 2);
    EXPECT_GT(last >> 3, 800) << "the last row is written at its pitch";

    constexpr int kColorPitch = kW * 4 + 20;
    std::vector<std::uint8_t> color(static_cast<std::size_t>(kColorPitch) * kH, 0xAB);
    r.render_color(Camera{}, Room{}, {person(0, -2.2f, 1)}, color.data(), kColorPitch);
    for (int row = 0; row < kH; ++row) {
        for (int i = kW * 4; i < kColorPitch; ++i)
            ASSERT_EQ(color[static_cast<std::size_t>(row * kColorPitch + i)], 0xAB) << "row " << row;
        // The last pixel's fourth byte must have changed from the 0xAB filler to 0xFF, which shows
        // that the row was written to its end at the right offset.
        ASSERT_EQ(color[static_cast<std::size_t>(row * kColorPitch + kW * 4 - 1)], 0xFF) << "row " << row;
    }
}

TEST(CameraModel, WorldToSkeletonAndBackAreInverse) {
    const Camera cams[] = {{}, {{1.0f, 0.6f, -0.5f}, 35.0f, 12.0f}, {{-2.0f, 1.5f, 3.0f}, -120.0f, -27.0f}};
    const TVector3f points[] = {{0, 0, 0}, {0.3f, 1.7f, -2.2f}, {-4.0f, 0.1f, 5.0f}};
    for (const Camera& cam : cams)
        for (const TVector3f& p : points) {
            // A round trip would also pass if both directions shared a wrong sign; the next two
            // tests settle the directions.
            const TVector3f back = sim::skeleton_to_world(cam, sim::world_to_skeleton(cam, p));
            EXPECT_NEAR(back.x, p.x, 1e-5f);
            EXPECT_NEAR(back.y, p.y, 1e-5f);
            EXPECT_NEAR(back.z, p.z, 1e-5f);
        }
}

TEST(CameraModel, HeadingZeroLooksAlongWorldMinusZWithTheWorkersRightAtLargerX) {
    const Camera cam{{0.0f, 0.8f, 0.0f}, 0.0f, 0.0f};
    const TVector3f ahead = sim::world_to_skeleton(cam, {0.0f, 0.8f, -2.0f});
    EXPECT_NEAR(ahead.x, 0.0f, 1e-6f);
    EXPECT_NEAR(ahead.y, 0.0f, 1e-6f);
    EXPECT_NEAR(ahead.z, 2.0f, 1e-6f);
    // A worker at z = -2 facing +z has his right hand at world -x.
    const TVector3f right = sim::world_to_skeleton(cam, {-0.3f, 0.8f, -2.0f});
    const TVector3f left = sim::world_to_skeleton(cam, {0.3f, 0.8f, -2.0f});
    // At heading 0, skeleton x runs opposite to world x, so the hand at world -0.3 gets the larger
    // skeleton x and, as checked below, the larger column.
    EXPECT_GT(right.x, left.x);
    float col_right = 0, col_left = 0, row = 0;
    ASSERT_TRUE(sim::project_to_depth_pixel(right, col_right, row));
    ASSERT_TRUE(sim::project_to_depth_pixel(left, col_left, row));
    EXPECT_GT(col_right, col_left);
    EXPECT_GT(sim::world_to_skeleton(cam, {0.0f, 1.5f, -2.0f}).y, 0.0f) << "up stays up";
}

TEST(CameraModel, PositiveHeadingTurnsLeftAndPositiveTiltLooksUp) {
    const TVector3f turned = sim::world_to_skeleton(Camera{{0, 0.8f, 0}, 90.0f, 0.0f}, {-2.0f, 0.8f, 0.0f});
    EXPECT_NEAR(turned.z, 2.0f, 1e-5f) << "heading 90 looks along world -x";
    const TVector3f level = sim::world_to_skeleton(Camera{{0, 0.8f, 0}, 0.0f, 20.0f}, {0.0f, 0.8f, -2.0f});
    EXPECT_LT(level.y, 0.0f) << "looking up, a point level ahead is below the centre";
    // Tilting shortens the distance along the view axis: 2 m becomes 2 * cos(20 degrees) = 1.88 m.
    EXPECT_NEAR(level.z, 2.0f * std::cos(20.0f * kDegToRad), 1e-5f);
}

struct ColorImage {
    std::vector<std::uint8_t> px = std::vector<std::uint8_t>(kW * kH * 4);
    std::uint32_t at(int col, int row) const {
        std::uint32_t v = 0;
        // memcpy reads the four bytes as one value without alignment or aliasing trouble. The
        // values are only compared for equality, so byte order does not matter.
        std::memcpy(&v, &px[static_cast<std::size_t>((row * kW + col) * 4)], 4);
        return v;
    }
};

TEST(RenderColor, BodyPixelsDifferFromTheRoomOnlyWhereTheBodyIs) {
    const Camera cam;
    sim::SensorRenderer r;
    ColorImage empty, with_body;
    // The empty room is the reference, so the test needs no knowledge of the actual colours and
    // still passes if the room's shading changes.
    r.render_color(cam, Room{}, {}, empty.px.data(), kW * 4);
    r.render_color(cam, Room{}, {person(0, -2.2f, 1)}, with_body.px.data(), kW * 4);
    int col = 0, row = 0;
    ASSERT_TRUE(pixel_of(cam, {0.0f, 1.2f, -2.05f}, col, row));
    EXPECT_NE(with_body.at(col, row), empty.at(col, row));
    EXPECT_EQ(with_body.at(5, 5), empty.at(5, 5));
    EXPECT_EQ(with_body.at(600, 300), empty.at(600, 300));
    // The fourth byte of each pixel has to be 0xFF, on the body as well as on the room.
    for (int i = 3; i < kW * kH * 4; i += 4)
        ASSERT_EQ(with_body.px[static_cast<std::size_t>(i)], 0xFF);
}

TEST(RenderColor, ColourCameraSeesFromTwoAndAHalfCentimetresToTheSensorsRight) {
    // A thin pole 1 m ahead: the depth camera sees it at column 320; the colour
    // camera, 2.5 cm to skeleton -x, sees it 0.025 / (1 m * k) ~ 14 columns right.
    BodyShape pole;
    // The pole is 8 mm thick, far less than the 25 mm between the cameras, so it cannot cover both
    // the shifted column and column 320.
    pole.capsules.push_back({{0.0f, 0.3f, -1.0f}, {0.0f, 1.3f, -1.0f}, 0.004f, 1, BodyPart::Forearm});
    sim::SensorRenderer r;
    ColorImage empty, with_pole;
    r.render_color(Camera{}, Room{}, {}, empty.px.data(), kW * 4);
    r.render_color(Camera{}, Room{}, {pole}, with_pole.px.data(), kW * 4);
    const int expected = 320 + static_cast<int>(std::lround(0.025f / sim::kDepthPixelAngle));
    EXPECT_NE(with_pole.at(expected, 240), empty.at(expected, 240));
    // The colour image must show plain room at the column where the depth camera would see the
    // pole.
    EXPECT_EQ(with_pole.at(320, 240), empty.at(320, 240));
}

TEST(RenderBodyDepth, JointsBehindTheBodySurfaceAreHiddenAndOpenPixelsAreInfinite) {
    const Camera cam;
    sim::SensorRenderer r;
    std::vector<float> z;
    constexpr int kBw = 160, kBh = 120;
    // The body depth takes its own image size and no room, so pixels without a body have nothing
    // behind them. The call also sizes z, which starts empty, to 160 * 120 = 19,200 values.
    r.render_body_depth(cam, {person(0, -2.2f, 1)}, kBw, kBh, z);
    ASSERT_EQ(z.size(), static_cast<std::size_t>(kBw * kBh));
    auto surface_at = [&](const TVector3f& world) {
        const TVector3f s = sim::world_to_skeleton(cam, world);
        float c = 0, rr = 0;
        EXPECT_TRUE(sim::project_to_pixel(s, kBw, kBh, c, rr));
        // The index uses the reduced width kBw, and the points passed in have to project inside
        // the small image.
        return z[static_cast<std::size_t>(std::lround(rr)) * kBw + static_cast<std::size_t>(std::lround(c))];
    };
    const TVector3f spine{0.0f, 1.2f, -2.2f};  // on the torso's axis
    EXPECT_NEAR(surface_at(spine), 2.05f, 0.02f);
    // A joint counts as hidden when the surface at its pixel is nearer than the joint: here about
    // 2.05 m against 2.2 m for the torso's axis.
    EXPECT_LT(surface_at(spine), sim::world_to_skeleton(cam, spine).z);
    // Infinity at an open pixel is larger than any joint's depth, so the same comparison finds
    // nothing in front there.
    EXPECT_TRUE(std::isinf(surface_at({1.0f, 1.2f, -2.2f})));
}

}  // namespace
