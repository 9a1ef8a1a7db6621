// A per-pixel body-part classifier: a randomised decision forest on
// depth-difference features of the work image, trained on rendered bodies
// (posturion-train-bodyparts). Each split compares the depth at two offsets
// from the pixel, the offsets scaled by 1 / depth so that a feature means the
// same on a near and a far person. Everything outside the person reads as a
// far background.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "body/body.h"
#include "bodytrack/scene.h"
#include "platform/file_error.h"

namespace bodytrack {

// The parts, left and right the person's own.
enum class Part : std::uint8_t {
    Head,
    TorsoUpperLeft,
    TorsoUpperRight,
    TorsoLowerLeft,
    TorsoLowerRight,
    UpperArmLeft,
    ForearmLeft,
    HandLeft,
    UpperArmRight,
    ForearmRight,
    HandRight,
    ThighLeft,
    ShinLeft,
    FootLeft,
    ThighRight,
    ShinRight,
    FootRight,
};
inline constexpr int kPartCount = 17;

// The joints a part lies between: its centre is their midpoint (the head's is
// the head joint itself).
std::array<int, 2> part_joints(Part part);
// The centre of each part for a body's joints.
std::array<TVector3f, kPartCount> part_centres(const body::Joints& joints);

// What a pixel reads where there is no person.
inline constexpr float kPartBackground = 10.0f;

// Depth at a pixel with every pixel outside the image background.
inline float part_depth(const float* z, int col, int row) {
    if (col < 0 || row < 0 || col >= WorkImage::kWidth || row >= WorkImage::kHeight)
        return kPartBackground;
    return z[static_cast<std::size_t>(row) * WorkImage::kWidth + static_cast<std::size_t>(col)];
}

// One split: the depth at pixel + u / depth minus the depth at pixel + v /
// depth (offsets in work pixels times metres), below threshold goes left.
// A child below 0 is the leaf ~child.
struct PartNode {
    std::int16_t ux = 0, uy = 0, vx = 0, vy = 0;  // quarter pixel-metres
    float threshold = 0;
    std::int32_t left = -1, right = -1;
    friend bool operator==(const PartNode&, const PartNode&) = default;
};
inline constexpr float kOffsetUnit = 0.25f;

inline float part_feature(const float* z, int col, int row, float depth, const PartNode& n) {
    const float s = kOffsetUnit / std::max(depth, 0.1f);  // no reading nearer than the sensor sees
    const float a =
        part_depth(z, col + static_cast<int>(std::lround(n.ux * s)), row + static_cast<int>(std::lround(n.uy * s)));
    const float b =
        part_depth(z, col + static_cast<int>(std::lround(n.vx * s)), row + static_cast<int>(std::lround(n.vy * s)));
    return a - b;
}

struct PartTree {
    std::vector<PartNode> nodes;                               // the root first
    std::vector<std::array<std::uint8_t, kPartCount>> leaves;  // probabilities, 255 for 1
    friend bool operator==(const PartTree&, const PartTree&) = default;
};

struct PartForest {
    std::vector<PartTree> trees;
    // How far behind the surface each part's centre lies along the view ray, metres.
    std::array<float, kPartCount> push{};
    friend bool operator==(const PartForest&, const PartForest&) = default;

    // Sums the leaves of every tree at the pixel into probabilities (0..1).
    void classify(const float* z, int col, int row, std::array<float, kPartCount>& out) const;
};

// The file: little-endian, "PBPF", version, part count, tree count, the
// pushes, then per tree its node and leaf counts, nodes and leaves
// (docs/bodytrack.md).
inline constexpr std::uint32_t kPartForestVersion = 1;
inline constexpr std::uint32_t kMaxPartTrees = 8;
inline constexpr std::uint32_t kMaxPartNodes = 1u << 20;  // per tree, nodes and leaves each
inline constexpr std::uintmax_t kMaxPartForestBytes = 64ull << 20;
inline constexpr const char* kPartForestFileName = "posturion_bodyparts.forest";

platform::Parsed<PartForest> parse_part_forest(std::string_view bytes, const std::string& file_name = {});
platform::Parsed<PartForest> load_part_forest(const std::string& path);
std::string write_part_forest(const PartForest& forest);

// The forest installed beside the runtimes (the program's folder, then
// ../lib/posturion), loaded once; null when there is none or it does not
// read, and then error says why.
struct InstalledForest {
    const PartForest* forest = nullptr;
    std::string error;
};
const InstalledForest& installed_part_forest();

// Where the forest sees a hand (either) that the fitted body does not have:
// the centres, pushed in along the view ray, of up to two clusters of hand
// pixels further than away from both of the body's hands. hands are the
// body's hand centres and the result is in room coordinates.
struct RoomFrame;
std::vector<TVector3f> lost_hand_targets(const PartForest& forest, const WorkImage& image,
                                         const std::vector<std::uint8_t>& labels, std::uint8_t label,
                                         const std::vector<int>& pixels, int stride, const RoomFrame& room,
                                         const std::array<TVector3f, 2>& hands, float away, std::vector<float>& masked);

}  // namespace bodytrack
