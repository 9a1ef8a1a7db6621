/*
 * Exercises the scene model by itself, with no window opened and nothing drawn. Tests of names,
 * change tracking and the render hook go through a Scene and keep using the references its add
 * calls return; the others build a camera or an object directly. Rules that recur are that
 * geometry_revision moves with geometry but not with render state, that refilling an object keeps
 * its storage, and that refused input leaves the earlier state as it was. Camera results are
 * mostly compared with small tolerances, being rounded floats.
 */
#include "tracker/scene/scene_model.h"

#include <array>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <stdexcept>

using namespace scene;

namespace {

// The offset from the target is (-1.2, 0.3, -1.2), which gives a distance of about 1.72 and a
// height of about 10 degrees above the horizontal. Tests below rely on x and z being equal and on
// the camera starting above the target.
Camera tracker_camera() {
    Camera camera;
    camera.position = {-1.2f, 1.0f, -1.2f};
    camera.target = {0, 0.7f, 0};
    return camera;
}

}  // namespace

TEST(SceneNames, ObjectsAreFoundByNameAndKind) {
    Scene scene;
    PointList& joints = scene.add_point_list("joints1");
    NodeLines& line = scene.add_node_lines("line1");

    // Comparing addresses shows that find returns the stored object itself and not a copy. Without
    // a type it accepts an object of whatever kind; with one, a wrong kind gives null just as an
    // unknown name does.
    EXPECT_EQ(scene.find<PointList>("joints1"), &joints);
    EXPECT_EQ(scene.find<NodeLines>("line1"), &line);
    EXPECT_EQ(scene.find("line1"), &line);
    EXPECT_EQ(scene.find<NodeLines>("joints1"), nullptr) << "a name of another kind";
    EXPECT_EQ(scene.find("joints2"), nullptr);
}

// A name is unique across kinds: a box may not take the name of a grid. The count of 1 shows that
// the refused box was not left in the scene.
TEST(SceneNames, AddingANameTwiceIsRefused) {
    Scene scene;
    scene.add_grid("sagital");
    EXPECT_THROW(scene.add_box("sagital"), std::invalid_argument);
    EXPECT_EQ(scene.objects().size(), 1u);
}

TEST(SceneDirty, GeometryChangesMoveTheRevisionAndRenderStateDoesNot) {
    Scene scene;
    PointList& points = scene.add_point_list("points");
    NodeLines& line = scene.add_node_lines("line");
    Grid& grid = scene.add_grid("grid");
    // This mesh is never given geometry, so inverting its normals has to move the revision even
    // when there are none to flip.
    Mesh& mesh = scene.add_mesh("mesh");

    // Pairs one change with the object whose revision is read around it; geometry tells whether
    // that revision has to differ.
    struct Case {
        const char* what;
        SceneObject& object;
        std::function<void()> change;
        bool geometry;
    };
    const std::array<TVector3f, 2> two{{{0, 0, 0}, {1, 1, 1}}};
    // Gives the move and recolour cases a point 0 to work on. The cases share these objects and
    // run in table order, so those that need a point must stay ahead of the one that clears the
    // list.
    points.add_point({0, 0, 0});
    const Case cases[] = {
        {"point added", points,
         [&] {
             points.add_point({1, 0, 0});
         },
         true},
        {"point moved", points,
         [&] {
             points.set_position(0, {0, 2, 0});
         },
         true},
        {"point recoloured", points,
         [&] {
             // The colour of a single point counts as geometry, unlike the plain colour of the
             // whole list further down, which is render state.
             points.set_point_color(0, {1, 0, 0, 1});
         },
         true},
        {"points cleared", points, [&] { points.clear(); }, true},
        {"point list hidden", points, [&] { points.set_visible(false); }, false},
        {"point size", points, [&] { points.set_point_size(12); }, false},
        {"plain colour", points,
         [&] {
             points.set_color({0, 1, 0, 1});
         },
         false},
        {"nodes replaced", line, [&] { line.set_nodes(two); }, true},
        {"line width", line, [&] { line.set_line_width(4); }, false},
        {"grid spacing", grid, [&] { grid.set_lines(-1, 1, 0.5f); }, true},
        {"grid moved", grid,
         [&] {
             grid.set_position({0, 1, 0});
         },
         false},
        {"grid turned", grid,
         [&] {
             grid.set_direction({1, 0, 0});
         },
         false},
        {"normals inverted", mesh, [&] { mesh.invert_normals(); }, true},
        {"mesh moved", mesh,
         [&] {
             mesh.set_position({1, 0, 0});
         },
         false},
    };
    for (const Case& c : cases) {
        const auto before = c.object.geometry_revision();
        c.change();
        // Only a difference is asked for, so a change may move the revision by any amount.
        EXPECT_EQ(c.object.geometry_revision() != before, c.geometry) << c.what;
    }
}

TEST(SceneCamera, OrbitKeepsTheDistanceToTheTarget) {
    // The moves include a yaw of more than a full turn and a pitch of -120, which from about 10
    // degrees above the target would go past straight below. The distance has to hold there too.
    // Each move starts from a fresh camera, so errors do not add up.
    const struct { float yaw, pitch; } moves[] = {{30, 0}, {-170, 0}, {0, 20}, {0, -45}, {400, 60}, {-15, -120}};
    for (const auto& move : moves) {
        Camera camera = tracker_camera();
        const float before = camera.distance();
        camera.orbit(move.yaw, move.pitch);
        EXPECT_NEAR(camera.distance(), before, 1e-5f) << move.yaw << ", " << move.pitch;
        EXPECT_EQ(camera.target, (TVector3f{0, 0.7f, 0}));
    }
}

TEST(SceneCamera, OrbitYawTurnsAboutTheVerticalThroughTheTarget) {
    Camera camera = tracker_camera();
    camera.orbit(90, 0);
    EXPECT_NEAR(camera.position.y, 1.0f, 1e-5f);
    // A quarter turn about y takes (-1.2, -1.2) in x, z to (-1.2, 1.2) or (1.2, -1.2).
    EXPECT_NEAR(std::abs(camera.position.x), 1.2f, 1e-5f);
    // True of both possible results, so the sense of the turn is left open. A camera that had not
    // moved would still have x equal to z and fail here.
    EXPECT_NEAR(camera.position.x, -camera.position.z, 1e-5f);
}

TEST(SceneCamera, OrbitStopsShortOfStraightAbove) {
    Camera camera = tracker_camera();
    camera.orbit(0, 500);
    const TVector3f offset = camera.position - camera.target;
    EXPECT_GT(offset.y, 0);
    EXPECT_LT(offset.y, camera.distance()) << "the camera must not reach the pole";
    // At the pole x and z of the offset would both be zero, and the camera would have no heading
    // left for a later yaw to turn.
    EXPECT_GT(std::hypot(offset.x, offset.z), 0.01f);
}

TEST(SceneCamera, ZoomNeverReachesOrPassesTheTarget) {
    Camera camera = tracker_camera();
    const TVector3f side = camera.position - camera.target;
    // Unchecked, 200 halvings would shrink the distance by 2 to the power 200, which is below what
    // a float can hold, and it would become zero.
    for (int i = 0; i < 200; ++i)
        camera.zoom(0.5f);
    EXPECT_GE(camera.distance(), Camera::kMinDistance * 0.999f);
    // The dot product with the starting offset would be negative if the camera had passed through
    // the target, and zero if it sat on it.
    EXPECT_GT(dotf(camera.position - camera.target, side), 0) << "still on the same side of the target";
}

TEST(SceneCamera, ZoomScalesTheDistanceAlongTheLineOfSight) {
    Camera camera = tracker_camera();
    const float before = camera.distance();
    const TVector3f direction = normalizedf(camera.position - camera.target);
    camera.zoom(0.5f);
    EXPECT_NEAR(camera.distance(), 0.5f * before, 1e-5f);
    const TVector3f after = normalizedf(camera.position - camera.target);
    // Two unit vectors have a dot product of 1 only when they point the same way, so the zoom has
    // not shifted the camera sideways.
    EXPECT_NEAR(dotf(after, direction), 1.0f, 1e-6f);
}

TEST(SceneCamera, ZoomIgnoresFactorsThatAreNotPositive) {
    // NaN needs its own case because every ordered comparison with it is false: a check for factor
    // <= 0 would let it through.
    for (float factor : {0.0f, -2.0f, std::numeric_limits<float>::quiet_NaN()}) {
        Camera camera = tracker_camera();
        const TVector3f before = camera.position;
        camera.zoom(factor);
        EXPECT_EQ(camera.position, before) << factor;
    }
}

TEST(SceneCamera, ZoomOutStopsInsideTheDepthOfView) {
    Camera camera = tracker_camera();
    // From about 1.72, a hundred doublings would reach some 2e30, so the limit of half the depth
    // of view has to take effect.
    for (int i = 0; i < 100; ++i)
        camera.zoom(2);
    EXPECT_LE(camera.distance(), 0.5f * camera.depth_of_view * 1.0001f);
}

TEST(SceneCamera, FieldOfViewFollowsTheFocalLengthAndTheViewportHeight) {
    Camera camera;
    camera.focal_length = 50;
    // 378 pixels at 96 dpi are 100 mm: half of it over 50 mm is tan 45 degrees.
    EXPECT_NEAR(camera.vertical_fov_degrees(377.95276f), 90.0f, 1e-3f);
    EXPECT_LT(camera.vertical_fov_degrees(200), camera.vertical_fov_degrees(600));
    // Twice the focal length halves the tangent, not the angle: 50 mm over 100 mm gives 2 *
    // atan(0.5), about 53 degrees.
    camera.focal_length = 100;
    EXPECT_LT(camera.vertical_fov_degrees(377.95276f), 90.0f);
}

TEST(SceneNodeLines, NodeCountFollowsTheLastPolyline) {
    NodeLines line("line1");
    std::array<TVector3f, 32> standing{};
    std::array<TVector3f, 14> seated{};
    line.set_nodes(standing);
    EXPECT_EQ(line.nodes().size(), 32u);
    // The shorter polyline replaces the longer one whole; no nodes of the first 32 may remain
    // behind the 14.
    line.set_nodes(seated);
    EXPECT_EQ(line.nodes().size(), 14u);
    line.clear_nodes();
    EXPECT_TRUE(line.nodes().empty());
}

TEST(SceneNodeLines, RefillingKeepsTheStorage) {
    NodeLines line("line1");
    std::array<TVector3f, 32> standing{};
    std::array<TVector3f, 14> seated{};
    line.set_nodes(standing);
    // Taken after the longest fill. Going to 14 nodes and back to 32 must then give the same
    // address, which means that shrinking released nothing and growing again allocated nothing.
    const TVector3f* storage = line.nodes().data();
    line.set_nodes(seated);
    line.set_nodes(standing);
    EXPECT_EQ(line.nodes().data(), storage);
}

TEST(ScenePointList, RefillingKeepsTheStorageAndColours) {
    PointList joints("joints1");
    joints.resize(20);
    const TVector3f* positions = joints.positions().data();
    const Rgba* colors = joints.point_colors().data();
    for (std::size_t j = 0; j < 20; ++j) {
        joints.set_position(j, {static_cast<float>(j), 0, 0});
        joints.set_point_color(j, {1, 1, 0, 1});
    }
    // Resizing to the size it already has must leave the values alone as well as the storage, as
    // the check of point 19 shows.
    joints.resize(20);
    EXPECT_EQ(joints.positions().data(), positions);
    EXPECT_EQ(joints.point_colors().data(), colors);
    EXPECT_EQ(joints.positions()[19], (TVector3f{19, 0, 0}));
}

TEST(ScenePointList, NewPointsTakeThePlainColourAndMatchPositions) {
    PointList captured("GLPoints1");
    captured.set_color({0, 1, 0, 1});
    captured.add_point({1, 2, 3});
    // The same point again on purpose: duplicates are kept as separate entries, not merged.
    captured.add_point({1, 2, 3});
    ASSERT_EQ(captured.point_colors().size(), captured.positions().size());
    EXPECT_EQ(captured.point_colors()[1], (Rgba{0, 1, 0, 1}));
    EXPECT_EQ(captured.positions()[0], captured.positions()[1]);
    // With two points the valid indices are 0 and 1, so 2 is the first one out of range.
    EXPECT_THROW(captured.set_position(2, {}), std::out_of_range);
}

TEST(SceneGrid, LinesPerAxisCoverTheExtentIncludingBothEnds) {
    // The count is the number of whole steps in the extent plus one. From -1 to 1, a step of 0.1
    // gives 20 + 1 lines; a step of 0.3 fits 6 whole times, giving 7. An extent of zero is valid
    // and has one line.
    const struct {
        float lo, hi, step;
        std::size_t lines;
    } cases[] = {{-1, 1, 0.1f, 21}, {-1, 1, 0.5f, 5}, {-1, 1, 0.3f, 7}, {0, 0, 0.5f, 1}};
    for (const auto& c : cases) {
        Grid grid("grid");
        grid.set_lines(c.lo, c.hi, c.step);
        EXPECT_EQ(grid.lines_per_axis(), c.lines) << c.lo << ".." << c.hi << " step " << c.step;
    }
}

TEST(SceneGrid, InvalidSpacingIsIgnored) {
    Grid grid("grid");
    grid.set_lines(-1, 1, 0.5f);
    // A zero step and then a reversed extent: each call is dropped as a whole, so the step and
    // lower end of the first call remain.
    grid.set_lines(-1, 1, 0);
    grid.set_lines(1, -1, 0.1f);
    EXPECT_EQ(grid.step(), 0.5f);
    EXPECT_EQ(grid.extent_min(), -1);
}

TEST(SceneMesh, GeometryWithAnIndexOutOfRangeIsRejected) {
    Mesh mesh("environment");
    ASSERT_TRUE(mesh.set_geometry({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}}, {0, 1, 2}));
    // Index 1 is refused because a single vertex leaves only index 0. The next call is refused for
    // having a vertex without a normal.
    EXPECT_FALSE(mesh.set_geometry({{0, 0, 0}}, {{0, 0, 1}}, {0, 0, 1}));
    EXPECT_FALSE(mesh.set_geometry({{0, 0, 0}}, {}, {}));
    EXPECT_EQ(mesh.triangle_count(), 1u) << "the previous geometry stays";
}

TEST(SceneMesh, CentringMovesTheBarycentreToTheOriginAndInversionFlipsNormals) {
    Mesh mesh("environment");
    ASSERT_TRUE(mesh.set_geometry({{1, 1, 1}, {3, 1, 1}, {1, 4, 1}}, {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}}, {0, 1, 2}));
    // The barycentre is (5/3, 2, 1), so the vertices become (-2/3, -1, 0), (4/3, -1, 0) and (-2/3,
    // 2, 0), which add up to zero.
    mesh.center_on_barycentre();
    mesh.invert_normals();
    TVector3f sum{};
    for (const TVector3f& v : mesh.vertices())
        sum = sum + v;
    EXPECT_NEAR(lengthf(sum), 0.0f, 1e-5f);
    EXPECT_EQ(mesh.vertices()[1] - mesh.vertices()[0], (TVector3f{2, 0, 0})) << "shape unchanged";
    EXPECT_EQ(mesh.normals()[2], (TVector3f{0, 0, -1}));
}

TEST(SceneRender, BeforeRenderCallbackReceivesTheScene) {
    Scene scene;
    NodeLines& line = scene.add_node_lines("line1");
    struct FillLine : SceneHooks {
        std::array<TVector3f, 14> nodes{};
        // Uses the result of find without a null check, so "line1" must be in the scene before the
        // hook runs. The 14 nodes seen through the outer reference show that the hook was handed
        // this same scene.
        void before_render(Scene& s) override { s.find<NodeLines>("line1")->set_nodes(nodes); }
    } hooks;
    scene.set_hooks(&hooks);
    scene.run_before_render();
    EXPECT_EQ(line.nodes().size(), 14u);
}
