/*
 * These tests feed synthetic depth scenes to the sensor model and check the millimetre readings
 * that come out. A Scene holds exact depths and reflectances, sensed() runs it through
 * sensor_depth_image, and the resulting Image is read back per pixel, where 0 means no reading.
 * The artefact tests start from none() and switch on the one effect under test, so a failure
 * points at that effect. The last test goes through the whole worker source instead and compares
 * its frame with one rendered directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "runtimes/sim/worker/builtin_scenarios.h"
#include "runtimes/sim/worker/depth_noise.h"
#include "runtimes/sim/worker/scenario_source.h"
#include "runtimes/sim/worker/scene_geometry.h"

namespace sim {
namespace {

constexpr int kW = 640;
constexpr int kH = 480;
constexpr float kPi = 3.14159265f;

// A scene as the sensor model takes it: skeleton z in metres and infrared
// reflectance per pixel.
struct Scene {
    std::vector<float> z = std::vector<float>(kW * kH);
    std::vector<std::uint8_t> reflectance = std::vector<std::uint8_t>(kW * kH, 200);

    // z already has kW * kH elements from its member initialiser, so assign() fills the full image
    // and keeps its size.
    explicit Scene(float wall_m) { z.assign(z.size(), wall_m); }
    float& at(int col, int row) { return z[static_cast<std::size_t>(row * kW + col)]; }
    // A box face at z_m over columns c0..c1 and rows r0..r1.
    Scene& box(float z_m, int c0, int c1, int r0, int r1) {
        // Both bounds are inclusive: columns 200 to 399 make a box 200 pixels wide. Nothing is
        // clipped, so the box has to lie inside the image.
        for (int row = r0; row <= r1; ++row)
            for (int col = c0; col <= c1; ++col)
                at(col, row) = z_m;
        // Returning the scene lets boxes be chained, even on a temporary that is passed straight
        // to sensed().
        return *this;
    }
};

struct Image {
    std::vector<std::uint16_t> px = std::vector<std::uint16_t>(kW * kH);
    // The low three bits of a pixel are the player index, so the shift leaves whole millimetres.
    int mm(int col, int row) const { return px[static_cast<std::size_t>(row * kW + col)] >> 3; }
};

// Clears the three switches but keeps the other fields at their defaults, because the tests read
// baseline_m and mixed_share to work out what they expect.
DepthArtefacts none() {
    DepthArtefacts a;
    a.shadows = a.holes = a.mixed_edges = false;
    return a;
}

Image sensed(const Scene& scene, const DepthArtefacts& artefacts, float sigma_steps = 0.0f, std::uint64_t seed = 1,
             std::int64_t t_ms = 0) {
    Image img;
    // The pitch is in bytes, two per pixel. The last two arguments are the range in millimetres;
    // depths outside it read 0.
    sensor_depth_image(scene.z.data(), scene.reflectance.data(), {sigma_steps, seed}, artefacts, 0, t_ms, img.px.data(),
                       kW * 2, 800, 4000);
    return img;
}

// What the sensor reports for a flat surface at z_m without noise.
int quantised_mm(float z_m) { return static_cast<int>(std::lround(sensor_depth_mm(z_m * 1000.0f, 0.0f, 0.0f))); }

struct ShadowCase {
    float box_m, wall_m;
};

class ProjectorShadow : public testing::TestWithParam<ShadowCase> {};

TEST_P(ProjectorShadow, FallsRightOfANearEdgeAsWideAsTheBaselinePredicts) {
    const auto [box_m, wall_m] = GetParam();
    DepthArtefacts only = none();
    only.shadows = true;
    const Image img = sensed(Scene(wall_m).box(box_m, 200, 399, 150, 329), only);
    // The projector 7.5 cm to the camera's left in the image: a wall point is
    // hidden from it over the difference of the two surfaces' disparities.
    const float predicted = only.baseline_m / kDepthPixelAngle * (1.0f / box_m - 1.0f / wall_m);
    // For the 1.5 m box before the 3 m wall, predicted is baseline_m / kDepthPixelAngle * (1/1.5 -
    // 1/3), a third of the full ratio. The rows are the box's first, one near its middle and its
    // last.
    for (int row : {150, 240, 329}) {
        int width = 0;
        // Counting starts right after the box's last column, 399, so a shadow that did not touch
        // the edge would give width 0.
        while (img.mm(400 + width, row) == 0)
            ++width;
        EXPECT_NEAR(width, predicted, 1.0f) << "row " << row;
        EXPECT_EQ(img.mm(400 + width, row), quantised_mm(wall_m)) << "row " << row;
        for (int col = 0; col < 400; ++col)
            ASSERT_NE(img.mm(col, row), 0) << "left of the shadow, column " << col << " row " << row;
    }
    // Rows 149 and 330 border the box, so a shadow that spread vertically would show up here.
    for (int col = 0; col < kW; ++col) {
        EXPECT_NE(img.mm(col, 149), 0) << "above the box, column " << col;
        EXPECT_NE(img.mm(col, 330), 0) << "below the box, column " << col;
    }
}

// The first and last cases have the same 1.5 m gap but inverse depth differences of 0.33 and 0.21,
// so a width that followed the plain gap would fail.
INSTANTIATE_TEST_SUITE_P(BoxInFrontOfAWall, ProjectorShadow,
                         testing::Values(ShadowCase{1.5f, 3.0f}, ShadowCase{1.0f, 2.0f}, ShadowCase{2.0f, 3.5f}));

// A plane through (0, 0, distance) turned about the vertical by angle_deg
// from facing the sensor.
Scene plane(float distance_m, float angle_deg, std::uint8_t reflectance) {
    Scene s(0.0f);
    const float sa = std::sin(angle_deg * kPi / 180.0f), ca = std::cos(angle_deg * kPi / 180.0f);
    for (int row = 0; row < kH; ++row)
        for (int col = 0; col < kW; ++col) {
            const float u = (static_cast<float>(col) - kW / 2.0f) * kDepthPixelAngle;
            // A pixel sees x = u * z, and the plane is x * sa + (z - distance_m) * ca = 0, hence z
            // = distance_m * ca / (u * sa + ca). At 2 m and 60 degrees, u = 0 gives 2 m and u =
            // 0.1 gives 1 / 0.587 = 1.70 m. A facing of zero or less means the ray does not meet
            // the plane.
            const float facing = u * sa + ca;
            s.at(col, row) = facing > 0.0f ? distance_m * ca / facing : std::numeric_limits<float>::infinity();
        }
    s.reflectance.assign(s.reflectance.size(), reflectance);
    return s;
}

struct HoleCase {
    const char* name;
    float distance_m, angle_deg;
    std::uint8_t reflectance;
    float least_share, most_share;  // of the pixels without a reading
};

class Holes : public testing::TestWithParam<HoleCase> {};

TEST_P(Holes, ComeWhereTooLittleOfThePatternReturns) {
    const HoleCase& c = GetParam();
    DepthArtefacts only = none();
    only.holes = true;
    const Image img = sensed(plane(c.distance_m, c.angle_deg, c.reflectance), only);
    // Near the image centre, where the view ray meets the plane at angle_deg.
    int holes = 0, pixels = 0;
    // The window is tall but narrow, 80 rows by 20 columns, because the plane's depth is constant
    // down a column while the viewing angle changes along a row.
    for (int row = 200; row < 280; ++row)
        for (int col = 310; col < 330; ++col) {
            holes += img.mm(col, row) == 0;
            ++pixels;
        }
    const float share = static_cast<float>(holes) / static_cast<float>(pixels);
    EXPECT_GE(share, c.least_share);
    EXPECT_LE(share, c.most_share);
}

// The two dark cases share reflectance 8 and differ in distance, 1 m against 3.5 m, so they show
// that distance alone can lose the pattern. The 78 degree case has loose bounds because some of
// its pixels should read and some should not.
INSTANTIATE_TEST_SUITE_P(Planes, Holes,
                         testing::Values(HoleCase{"facing", 2.0f, 0.0f, 200, 0.0f, 0.0f},
                                         HoleCase{"turned_60", 2.0f, 60.0f, 200, 0.0f, 0.0f},
                                         HoleCase{"steep_85", 2.0f, 85.0f, 200, 0.95f, 1.0f},
                                         HoleCase{"between_75_and_81", 2.0f, 78.0f, 200, 0.2f, 0.8f},
                                         HoleCase{"dark_and_near", 1.0f, 0.0f, 8, 0.0f, 0.0f},
                                         HoleCase{"dark_and_far", 3.5f, 0.0f, 8, 1.0f, 1.0f},
                                         HoleCase{"black", 1.0f, 0.0f, 0, 1.0f, 1.0f}),
                         [](const testing::TestParamInfo<HoleCase>& i) { return i.param.name; });

TEST(MixedPixels, LieBetweenTheTwoDepthsOnlyJustBehindASilhouetteEdge) {
    DepthArtefacts only = none();
    only.mixed_edges = true;
    const Image img = sensed(Scene(2.5f).box(1.5f, 200, 399, 150, 329), only);
    const int near = quantised_mm(1.5f), far = quantised_mm(2.5f);
    int ring = 0, between = 0;
    for (int row = 0; row < kH; ++row)
        for (int col = 0; col < kW; ++col) {
            const bool in_box = col >= 200 && col <= 399 && row >= 150 && row <= 329;
            // The wall pixels beside the box's edges, corners excluded.
            const bool beside = !in_box && ((row >= 150 && row <= 329 && (col == 199 || col == 400)) ||
                                            (col >= 200 && col <= 399 && (row == 149 || row == 330)));
            const int mm = img.mm(col, row);
            // The ring has 2 * 180 side pixels and 2 * 200 top and bottom pixels, 760 in all.
            // Corner pixels such as (199, 149) go to the other branch and must read the plain wall
            // depth.
            if (beside) {
                ++ring;
                between += mm > near && mm < far;
                ASSERT_GE(mm, near) << col << ", " << row;
                ASSERT_LE(mm, far) << col << ", " << row;
            } else {
                ASSERT_EQ(mm, in_box ? near : far) << col << ", " << row;
            }
        }
    const float share = static_cast<float>(between) / static_cast<float>(ring);
    // Mixing is decided pixel by pixel, so the share is checked within 0.1 of mixed_share rather
    // than exactly.
    EXPECT_GT(share, only.mixed_share - 0.1f);
    EXPECT_LT(share, only.mixed_share + 0.1f);
}

// Standard deviation in millimetres of the readings of a wall at z_m over the
// image centre.
double reading_sigma(float z_m) {
    // Artefacts are off, so the spread comes from the noise and the rounding to depth steps.
    const Image img = sensed(Scene(z_m), none(), DepthNoise{}.sigma_steps);
    // The sums are doubles because 10,000 squares of about 3000 mm reach 9e10, where a float would
    // lose the small variance left by the subtraction.
    double sum = 0, sum2 = 0;
    int n = 0;
    for (int row = 190; row < 290; ++row)
        for (int col = 270; col < 370; ++col) {
            const double mm = img.mm(col, row);
            sum += mm;
            sum2 += mm * mm;
            ++n;
        }
    const double mean = sum / n;
    return std::sqrt(sum2 / n - mean * mean);
}

TEST(DepthNoise, GrowsWithTheSquareOfTheDistance) {
    const double at_1m = reading_sigma(1.0f), at_3m = reading_sigma(3.0f);
    EXPECT_GT(at_1m, 1.0);
    EXPECT_LT(at_1m, 2.5);
    // Nine times at three times the distance, give or take the steps' rounding.
    EXPECT_GT(at_3m / at_1m, 7.0);
    EXPECT_LT(at_3m / at_1m, 11.0);
}

TEST(DepthNoise, LeavesNoReadingOutsideTheRange) {
    Scene scene(2.0f);
    // The side bands lie at 0.6 m and 4.5 m, outside the 0.8 to 4 m range, and noise must not turn
    // them into readings. The checked columns 50 and 590 are well inside the bands.
    scene.box(0.6f, 0, 99, 0, kH - 1).box(4.5f, 540, 639, 0, kH - 1);
    const Image img = sensed(scene, none(), DepthNoise{}.sigma_steps);
    for (int row = 0; row < kH; row += 7) {
        EXPECT_EQ(img.mm(50, row), 0) << "too near, row " << row;
        EXPECT_EQ(img.mm(590, row), 0) << "too far, row " << row;
        EXPECT_NEAR(img.mm(320, row), 2000, 30) << "in range, row " << row;
    }
}

TEST(SensorDepth, IsTheSameFrameForTheSameSeedAndTime) {
    Scene scene(3.0f);
    scene.box(1.2f, 250, 400, 100, 300);
    for (int row = 0; row < kH; ++row)
        for (int col = 0; col < 120; ++col)
            scene.reflectance[static_cast<std::size_t>(row * kW + col)] = 10;
    const DepthArtefacts all;
    const Image a = sensed(scene, all, 0.4f, 7, 1000);
    // Whole images are compared: the same seed and time must repeat every pixel, while changing
    // either one must change the frame.
    EXPECT_EQ(a.px, sensed(scene, all, 0.4f, 7, 1000).px);
    EXPECT_NE(a.px, sensed(scene, all, 0.4f, 8, 1000).px);
    EXPECT_NE(a.px, sensed(scene, all, 0.4f, 7, 1033).px);
}

// The depth the runtime's frames carry with skeletons from the depth, for
// each depth setting: the same as rendering that setting's depth directly.
TEST(SensorDepth, TheConfigurationChoosesBetweenTheSensorsDepthAndTheExactOne) {
    constexpr std::int64_t kTime = 1500;
    SensorView view;  // no skeleton tracking: the frames keep no player indices
    std::vector<std::uint16_t> sensor, exact;
    for (const SimulatedDepth depth : {SimulatedDepth::Sensor, SimulatedDepth::Exact}) {
        RuntimeSettings settings;
        settings.scenario = "standing";
        settings.skeletons = SkeletonSource::Depth;
        settings.depth = depth;
        std::string error;
        const auto source = make_worker_source(worker_config_for(settings), error);
        ASSERT_TRUE(source) << error;
        std::vector<std::uint16_t> got(kW * kH);
        SensorFrame frame;
        // The source writes into the test's own buffer, so got has to outlive produce().
        frame.depth = got.data();
        frame.depth_pitch = kW * 2;
        source->produce(kTime, view, frame);

        WorldSim world(*builtin_scenario("standing"));
        SensorModel model;
        SensorRenderer renderer;
        NUI_SKELETON_FRAME skeletons;
        // skeleton_frame() runs before model.shapes() is read, so the shapes drawn belong to this
        // moment. people_at() takes seconds, here 1.5, while the other calls take milliseconds.
        model.skeleton_frame(kTime, view, world.people_at(kTime / 1000.0), renderer, skeletons);
        std::vector<std::uint16_t> want;
        render_sensor_depth(renderer, view, Room{}, model.shapes(), settings.seed, kTime, want, depth);
        EXPECT_EQ(got, want);
        (depth == SimulatedDepth::Exact ? exact : sensor) = got;
    }
    // If both paths ignored the depth setting, the comparisons above would still pass; this one
    // would not.
    EXPECT_NE(sensor, exact);
}

}  // namespace
}  // namespace sim
