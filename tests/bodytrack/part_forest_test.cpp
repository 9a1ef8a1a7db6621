#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bodytrack/body_fit.h"
#include "bodytrack/body_tracker.h"
#include "bodytrack/part_forest.h"
#include "bodytrack/part_training.h"
#include "runtimes/sim/worker/body_parts.h"
#include "runtimes/sim/worker/scenario_source.h"
#include "runtimes/sim/worker/sensor_model.h"
#include "tests/bodytrack/sim_scene.h"

namespace {

using bodytrack::kPartCount;
using bodytrack::Part;
using bodytrack::PartForest;
using geometry::TVector3f;

// Two splits and three leaves, every field away from its default.
PartForest tiny_forest() {
    PartForest f;
    for (int p = 0; p < kPartCount; ++p)
        f.push[static_cast<std::size_t>(p)] = static_cast<float>(p) / 64.0f;
    bodytrack::PartTree t;
    t.nodes.push_back({40, -8, 0, 0, 0.05f, 1, ~0});
    t.nodes.push_back({-120, 16, 300, -2, -0.25f, ~1, ~2});
    for (int leaf = 0; leaf < 3; ++leaf) {
        std::array<std::uint8_t, kPartCount> probs{};
        probs[static_cast<std::size_t>(leaf * 5)] = 255;
        t.leaves.push_back(probs);
    }
    f.trees.push_back(t);
    bodytrack::PartTree one_leaf;
    one_leaf.leaves.push_back({});
    one_leaf.leaves.back()[static_cast<std::size_t>(Part::HandRight)] = 128;
    f.trees.push_back(one_leaf);
    return f;
}

// A training set small enough for a test.
sim::PartSetSettings small_set(int images, int samples, int depth, int features) {
    sim::PartSetSettings s;
    s.images = images;
    s.samples = samples;
    s.training.depth = depth;
    s.training.features = features;
    return s;
}

std::string read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(PartForestFile, WritesTheDocumentedBytesAndReadsThemBack) {
    const std::string bytes = bodytrack::write_part_forest(tiny_forest());
    EXPECT_EQ(bytes, read_bytes(GOLDEN_DIR "/tiny.forest"));
    const auto read = bodytrack::parse_part_forest(bytes, "tiny.forest");
    ASSERT_TRUE(read) << read.error.text();
    EXPECT_EQ(*read.value, tiny_forest());
}

// A copy of the tiny forest's bytes with a 32-bit value put at an offset.
std::string with_u32(std::size_t at, std::uint32_t v) {
    std::string b = bodytrack::write_part_forest(tiny_forest());
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return b;
}

TEST(PartForestFile, RefusesDamageNamingTheFileAndTheByte) {
    const std::string good = bodytrack::write_part_forest(tiny_forest());
    constexpr std::size_t kTree = 16 + 4 * kPartCount;  // the first tree's counts
    constexpr std::size_t kNode = kTree + 8;
    const std::uint32_t nan = 0x7FC00000u;
    const struct {
        const char* what;
        std::string bytes;
        std::string message;
    } cases[] = {
        {"not a forest", "P5\n640 480\n65535\n" + std::string(20, '\0'), "at byte 0: not a body-part forest"},
        {"another version", with_u32(4, 2), "at byte 4: version 2"},
        {"other parts", with_u32(8, 16), "at byte 8: 16 parts"},
        {"no trees", with_u32(12, 0), "at byte 12: 0 trees"},
        {"too many trees", with_u32(12, 9), "at byte 12: 9 trees"},
        {"a push too deep", with_u32(16, 0x3F800000u), "at byte 16: a part's depth"},
        {"more leaves than bytes", with_u32(kTree + 4, 900000),
         "at byte " + std::to_string(kTree) + ": a tree of 2 nodes and 900000 leaves needs 15300040 bytes"},
        {"a count over the cap", with_u32(kTree + 4, 1u << 30), "at byte " + std::to_string(kTree) + ": a tree has"},
        {"a child before its parent", with_u32(kNode + 20 + 12, 0),
         "at byte " + std::to_string(kNode + 20) + ": node 1 has child 0"},
        {"a leaf that is not there", with_u32(kNode + 16, ~7u),
         "at byte " + std::to_string(kNode) + ": node 0 has child -8"},
        {"a threshold not a number", with_u32(kNode + 8, nan), "at byte " + std::to_string(kNode + 8) + ": node 0"},
        {"cut short in the header", good.substr(0, 40), "at byte 16: the file ends inside the parts' depths"},
        {"cut short in a tree", good.substr(0, good.size() - 3),
         "at byte " + std::to_string(good.size() - 25) + ": a tree of 0 nodes and 1 leaves needs 17 bytes"},
        {"bytes after the end", good + "x", "at byte " + std::to_string(good.size()) + ": bytes after the last tree"},
    };
    for (const auto& c : cases) {
        const auto read = bodytrack::parse_part_forest(c.bytes, "model.forest");
        ASSERT_FALSE(read) << c.what;
        EXPECT_NE(read.error.text().find(std::string("model.forest: ") + c.message), std::string::npos)
            << c.what << ": " << read.error.text();
    }
}

TEST(PartForest, FollowsEachTreeToItsLeafAndAveragesTheTrees) {
    const PartForest f = tiny_forest();
    // A flat person at 2 m: every offset inside it reads 2 m, outside the background.
    std::vector<float> z(static_cast<std::size_t>(bodytrack::WorkImage::kWidth) * bodytrack::WorkImage::kHeight,
                         bodytrack::kPartBackground);
    for (int row = 100; row < 140; ++row)
        for (int col = 150; col < 170; ++col)
            z[static_cast<std::size_t>(row) * bodytrack::WorkImage::kWidth + static_cast<std::size_t>(col)] = 2.0f;
    std::array<float, kPartCount> p{};
    // u = 40 quarter pixel-metres is 5 pixels at 2 m: inside, difference 0 < 0.05, left to node 1, whose
    // u lands 15 pixels left (background) against v 38 pixels right (background): 0 >= -0.25, leaf 2,
    // which with the second tree's one leaf votes for the right hand.
    f.classify(z.data(), 160, 120, p);
    EXPECT_NEAR(p[static_cast<std::size_t>(Part::HandRight)], (255.0f + 128.0f) / 510.0f, 1e-6);
    EXPECT_FLOAT_EQ(p[0], 0.0f);
    // At the person's right edge, u falls outside: 8 m >= 0.05, right to leaf 0.
    f.classify(z.data(), 168, 120, p);
    EXPECT_FLOAT_EQ(p[0], 0.5f);
}

TEST(PartTraining, ReproducesTheToolsForestFromItsSeedWhateverTheThreads) {
    // posturion-train-bodyparts --images 24 --samples 200 --depth 8 --features 20 --seed 7
    sim::PartSetSettings s = small_set(24, 200, 8, 20);
    s.training.seed = 7;
    s.training.threads = 1;
    const std::string one = bodytrack::write_part_forest(sim::make_part_forest(s));
    // A difference here means the rendered bodies or the training changed:
    // grow bodytrack/posturion_bodyparts.forest and this file again.
    EXPECT_EQ(one, read_bytes(GOLDEN_DIR "/small.forest"));
    s.training.threads = 4;
    EXPECT_EQ(one, bodytrack::write_part_forest(sim::make_part_forest(s)));
    s.training.seed = 8;
    EXPECT_NE(one, bodytrack::write_part_forest(sim::make_part_forest(s)));
}

TEST(PartTraining, LearnsPartsOfBodiesItHasNotSeen) {
    const sim::PartSetSettings s = small_set(120, 400, 12, 40);
    const PartForest forest = sim::make_part_forest(s);
    // Chance is one part in 17.
    const auto right = sim::part_accuracy(forest, 99, 20);
    EXPECT_GT(right.back(), 0.15f);
    EXPECT_GT(right[static_cast<std::size_t>(Part::Head)], 0.4f);
}

// A body facing the sensor 2.5 m away, arms held out to the sides.
sim::PartScene open_arms() {
    sim::PartScene s;
    s.dimensions = body::dimensions_for_height(1.75f);
    s.pose.z = -2.5f;
    s.pose.left.shoulder_abduction = s.pose.right.shoulder_abduction = 80;
    s.pose.left.hip_abduction = s.pose.right.hip_abduction = 10;
    s.shape = body::shape_from_joints(body::pose_joints(s.dimensions, s.pose), 1.75f, 1);
    return s;
}

TEST(BodyPartLabels, NameThePartEachPixelSees) {
    const sim::PartScene s = open_arms();
    sim::SensorRenderer renderer;
    std::vector<float> body_z;
    renderer.render_body_depth(s.camera, {s.shape}, bodytrack::WorkImage::kWidth, bodytrack::WorkImage::kHeight,
                               body_z);
    const body::Joints joints = body::pose_joints(s.dimensions, s.pose);
    const auto labels = sim::label_body_parts(s.camera, joints, s.shape, body_z);
    const auto centres = bodytrack::part_centres(joints);
    for (int p = 0; p < kPartCount; ++p) {
        float col = 0, row = 0;
        ASSERT_TRUE(bodytrack::WorkImage::project(
            sim::world_to_skeleton(s.camera, centres[static_cast<std::size_t>(p)]), col, row));
        const std::size_t i = static_cast<std::size_t>(std::lround(row)) * bodytrack::WorkImage::kWidth +
                              static_cast<std::size_t>(std::lround(col));
        EXPECT_EQ(labels[i], p) << "part " << p;
    }
    EXPECT_EQ(labels[0], 255);  // the room's corner: no body
}

TEST(LostHands, AreFoundWhereTheForestSeesAHandTheBodyHasNot) {
    const auto read = bodytrack::load_part_forest(SOURCE_DIR "/bodytrack/posturion_bodyparts.forest");
    ASSERT_TRUE(read) << read.error.text();
    const sim::PartScene s = open_arms();
    sim::SensorRenderer renderer;
    std::array<double, kPartCount> sum{};
    std::array<int, kPartCount> seen{};
    const bodytrack::PartImage image = sim::render_part_image(s, 1, 0, 1, renderer, sum, seen);
    bodytrack::WorkImage work;
    std::vector<std::uint8_t> labels(work.z.size());
    std::vector<int> pixels;
    for (std::size_t i = 0; i < image.z.size(); ++i)
        if (image.z[i] < bodytrack::kPartBackground) {
            work.z[i] = image.z[i];
            labels[i] = 1;
            pixels.push_back(static_cast<int>(i));
        }
    const bodytrack::RoomFrame room = bodytrack::RoomFrame::from_floor({{0, 1, 0}, s.camera.position.y, true});
    // The right hand is where the body thinks it is; the left hand lost.
    const body::Joints joints = body::pose_joints(s.dimensions, s.pose);
    const auto centres = bodytrack::part_centres(joints);
    const TVector3f right = centres[static_cast<std::size_t>(Part::HandRight)];
    const TVector3f left = centres[static_cast<std::size_t>(Part::HandLeft)];
    const TVector3f left_in_room = room.to_room(sim::world_to_skeleton(s.camera, left));
    const TVector3f right_in_room = room.to_room(sim::world_to_skeleton(s.camera, right));
    std::vector<float> masked;
    const auto targets = bodytrack::lost_hand_targets(*read.value, work, labels, 1, pixels, 1, room,
                                                      {right_in_room, right_in_room}, 0.15f, masked);
    ASSERT_EQ(targets.size(), 1u);
    // On the lost arm, out beyond its elbow (the forest's hands reach up the forearm).
    EXPECT_LT(geometry::distancef(targets[0], left_in_room), 0.3f);
    EXPECT_GT(geometry::distancef(targets[0], right_in_room), 1.2f);
    // With both hands where they are, nothing is lost.
    EXPECT_TRUE(bodytrack::lost_hand_targets(*read.value, work, labels, 1, pixels, 1, room,
                                             {left_in_room, right_in_room}, 0.15f, masked)
                    .empty());
}

struct FlungArm {
    const char* move;
    float heading;
    float max_mean_error_m;  // of both hands, from the moment the arm stops
};

class ArmFlung : public testing::TestWithParam<FlungArm> {};

// An arm thrown out in a tenth of a second, faster than the fit follows from
// the frame before, by a worker turned partly away.
TEST_P(ArmFlung, IsFoundAgainWhereTheForestSeesItsHand) {
    const auto forest = bodytrack::load_part_forest(SOURCE_DIR "/bodytrack/posturion_bodyparts.forest");
    ASSERT_TRUE(forest) << forest.error.text();
    const std::string text =
        "scenario fling\nperson w height=1.75 x=0 z=-2.5 heading=" + std::to_string(GetParam().heading) +
        "\nposture upright hold=1 l_shoulder_abduction=6 r_shoulder_abduction=6\n"
        "posture fling transition=0.1 hold=2 " +
        GetParam().move + "\n";
    bodytrack_test::SimScene scene(bodytrack_test::parsed(text));
    NUI_SKELETON_FRAME got;
    bodytrack::BodyTracker tracker;
    tracker.set_joint_offsets(nullptr);
    tracker.set_part_forest(&*forest.value);
    float sum = 0;
    int seen = 0;  // hand positions compared
    for (std::int64_t t = 0; t <= 2500; t += 33) {
        tracker.produce(scene.frame(t), got);
        if (t < 1150)  // until the arm has stopped
            continue;
        const NUI_SKELETON_DATA& want = scene.truth.SkeletonData[0];
        const NUI_SKELETON_DATA* have = bodytrack_test::first_tracked(got);
        ASSERT_NE(have, nullptr) << "lost at " << t << " ms";
        for (int j : {NUI_SKELETON_POSITION_HAND_LEFT, NUI_SKELETON_POSITION_HAND_RIGHT}) {
            if (want.eSkeletonPositionTrackingState[static_cast<std::size_t>(j)] == NUI_SKELETON_POSITION_NOT_TRACKED)
                continue;
            const Vector4 a = want.SkeletonPositions[static_cast<std::size_t>(j)];
            const Vector4 b = have->SkeletonPositions[static_cast<std::size_t>(j)];
            sum += std::hypot(a.x - b.x, a.y - b.y, a.z - b.z);
            ++seen;
        }
    }
    ASSERT_GT(seen, 0);
    EXPECT_LT(sum / static_cast<float>(seen), GetParam().max_mean_error_m);
}

INSTANTIATE_TEST_SUITE_P(Table, ArmFlung,
                         // Without the forest the first hand is 3.3 cm off; both arms at once the fit finds alone.
                         testing::Values(FlungArm{"r_shoulder_flexion=90 r_elbow=0", 40, 0.02f},
                                         FlungArm{"l_shoulder_flexion=90 r_shoulder_flexion=90", 40, 0.01f}));

}  // namespace
