/*
 * Checks how a depth pixel becomes a point in skeleton space, in metres, at several image
 * resolutions. A table drives one test over known pixels, and two more pin down what an unknown
 * resolution yields: a size of 0, and a point with the right depth but no finite x.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "nui/depth_transform.h"

namespace {

struct Case {
    LONG x, y;
    USHORT packed;
    NUI_IMAGE_RESOLUTION resolution;
    float ex, ey, ez;
};

class DepthTransform : public ::testing::TestWithParam<Case> {};

TEST_P(DepthTransform, MapsAPixelToSkeletonSpace) {
    const Case& c = GetParam();
    const Vector4 p = NuiTransformDepthImageToSkeleton(c.x, c.y, c.packed, c.resolution);
    EXPECT_NEAR(p.x, c.ex, 1e-6f);
    EXPECT_NEAR(p.y, c.ey, 1e-6f);
    EXPECT_FLOAT_EQ(p.z, c.ez);
    EXPECT_EQ(p.w, 1.0f);
}

// 2000 mm with player 5 in the low bits: the player index must not change the depth.
constexpr USHORT k2m = (2000 << 3) | 5;

// x is the distance from the image centre times 320 / width, 0.003501 and the depth; y grows
// upwards, against the row order. At 640 wide, column 640 gives 320 * 0.5 * 0.003501 * 2 =
// 1.12032. Coordinates equal to the width or height are accepted.
INSTANTIATE_TEST_SUITE_P(
    Resolutions, DepthTransform,
    ::testing::Values(
        Case{320, 240, k2m, NUI_IMAGE_RESOLUTION_640x480, 0.0f, 0.0f, 2.0f},
        Case{640, 0, k2m, NUI_IMAGE_RESOLUTION_640x480, 320 * 0.5f * 0.003501f * 2, 240 * 0.5f * 0.003501f * 2, 2.0f},
        Case{0, 480, k2m, NUI_IMAGE_RESOLUTION_640x480, -320 * 0.5f * 0.003501f * 2, -240 * 0.5f * 0.003501f * 2, 2.0f},
        Case{0, 0, k2m, NUI_IMAGE_RESOLUTION_320x240, -160 * 0.003501f * 2, 120 * 0.003501f * 2, 2.0f},
        Case{80, 60, k2m, NUI_IMAGE_RESOLUTION_80x60, 40 * 4 * 0.003501f * 2, -30 * 4 * 0.003501f * 2, 2.0f},
        Case{1280, 960, k2m, NUI_IMAGE_RESOLUTION_1280x960, 640 * 0.25f * 0.003501f * 2, -480 * 0.25f * 0.003501f * 2,
             2.0f}));

TEST(DepthTransformSizes, UnknownResolutionHasNoSize) {
    EXPECT_EQ(NuiImageResolutionToSize(NUI_IMAGE_RESOLUTION_INVALID).width, 0);
    EXPECT_EQ(NuiImageResolutionToSize(static_cast<NUI_IMAGE_RESOLUTION>(7)).height, 0);
    EXPECT_EQ(NuiImageResolutionToSize(NUI_IMAGE_RESOLUTION_640x480).width, 640);
}

TEST(DepthTransformSizes, UnknownResolutionDoesNotFailAndKeepsTheDepth) {
    const Vector4 p = NuiTransformDepthImageToSkeleton(10, 10, k2m, NUI_IMAGE_RESOLUTION_INVALID);
    EXPECT_FLOAT_EQ(p.z, 2.0f);
    EXPECT_FALSE(std::isfinite(p.x));
}

}  // namespace
