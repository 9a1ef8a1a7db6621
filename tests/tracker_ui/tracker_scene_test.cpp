/*
 * Checks how joints, polylines and widths from a tracker core, and the body planes, are carried
 * into the scene objects. copy_skeletons takes the joint sets and lines from the core, while
 * place_planes and set_plane_visibility are given the planes directly; the tests then look the
 * objects up by name and read them back. Two tests guard the cost of a refresh: unchanged geometry
 * must keep its revision, and the plane calls must report a change only when the picture differs.
 */
#include "tracker/tracker_scene.h"

#include <gtest/gtest.h>
#include <stdexcept>

using namespace tracker;

namespace {

template <class T>
const T& object(const TrackerScene& view, const char* name) {
    // A missing object, or one of another type, ends the test with its name in the message, so
    // callers get a reference they need not check.
    const T* found = view.scene().find<T>(name);
    if (!found)
        throw std::runtime_error(std::string("no scene object ") + name);
    return *found;
}

TEST(TrackerSceneTest, JointSetsLinesAndWidthsAreCopiedIntoTheScene) {
    TrackerCore core;
    TrackerScene view;
    JointSet& set = core.joints(1);
    // x is 0.01 times the joint number, so a copied point tells which joint it came from: joint 19
    // has x = 0.19 and the head, joint 3, has 0.03.
    for (int j = 0; j < kJointCount; ++j)
        set.positions[static_cast<std::size_t>(j)] = {0.01f * static_cast<float>(j), 1.0f, -0.5f};
    set.colours.assign(kJointCount, colores_joint(JointState::Tracked));
    set.colours[7] = colores_joint(JointState::Inferred);
    set.visible = true;
    sensors::SensorTable table;
    table.dispositivos[1].nombre = "SIDE";
    core.pinta_lineas(set, "SIDE", table);
    core.options.joints_width = 9;
    core.options.lines_width = 3;

    view.copy_skeletons(core);

    const auto* points = &object<scene::PointList>(view, "joints2");
    EXPECT_TRUE(points->visible());
    EXPECT_EQ(points->style(), scene::PointStyle::SmoothAdditive);
    EXPECT_EQ(points->coloring(), scene::PointColoring::PerPoint);
    EXPECT_EQ(points->positions()[19], (geometry::TVector3f{0.19f, 1.0f, -0.5f}));
    EXPECT_EQ(points->point_colors()[7], (platform::Rgba{1, 1, 0, 1}));
    EXPECT_EQ(points->point_size(), 9.0f);
    EXPECT_FALSE(object<scene::PointList>(view, "joints1").visible());
    EXPECT_EQ(object<scene::PointList>(view, "joints1").style(), scene::PointStyle::Square);
    // The fused joints keep their own size of 5; the joints_width of 9 set above does not apply to
    // them.
    EXPECT_EQ(object<scene::PointList>(view, "joints_mix").point_size(), 5.0f);

    const auto* lines = &object<scene::NodeLines>(view, "lines2");
    ASSERT_EQ(lines->nodes().size(), 32u);
    EXPECT_EQ(lines->nodes()[0], (geometry::TVector3f{0.03f, 1.0f, -0.5f}));  // the head starts the strip
    EXPECT_EQ(lines->line_width(), 3.0f);
    EXPECT_EQ(lines->color(), (platform::Rgba{1, 0.25f, 0, 1}));
    EXPECT_TRUE(object<scene::NodeLines>(view, "lines1").nodes().empty());
}

TEST(TrackerSceneTest, AnUnchangedSkeletonLeavesTheGeometryAlone) {
    TrackerCore core;
    TrackerScene view;
    core.joints(0).positions[3] = {0.1f, 1.6f, 0.0f};
    core.joints(0).colours.assign(kJointCount, colores_joint(JointState::Tracked));
    sensors::SensorTable table;
    table.dispositivos[0].nombre = "A";
    core.pinta_lineas(core.joints(0), "A", table);
    view.copy_skeletons(core);
    const auto* points = &object<scene::PointList>(view, "joints1");
    const auto* lines = &object<scene::NodeLines>(view, "lines1");
    const auto points_revision = points->geometry_revision();
    const auto lines_revision = lines->geometry_revision();

    // Copying the same data again must leave both revisions alone, so that nothing is rebuilt for
    // it. Afterwards one changed coordinate, 1.6 to 1.5, has to be enough to move the points'
    // revision.
    view.copy_skeletons(core);
    EXPECT_EQ(points->geometry_revision(), points_revision);
    EXPECT_EQ(lines->geometry_revision(), lines_revision);

    core.joints(0).positions[3].y = 1.5f;
    view.copy_skeletons(core);
    EXPECT_NE(points->geometry_revision(), points_revision);
}

TEST(TrackerSceneTest, BodyPlaneGridsArePlacedAndShownOneByOne) {
    TrackerScene view;
    geometry::BodyPlanes planes;
    planes.grids.sagital = {{0, 1, 0}, {1, 0, 0}};
    planes.grids.frontal = {{0, 1, 0}, {0, 0, 1}};
    planes.grids.troncofrontal = {{0, 1.4f, 0}, {0, 0.2f, 1}};
    planes.grids.troncosagital = {{0, 1.4f, 0}, {1, 0.2f, 0}};
    view.place_planes(planes);
    view.set_plane_visibility({.sagital = false, .frontal = true, .troncofrontal = true, .troncosagital = false});

    EXPECT_EQ(object<scene::Grid>(view, "troncofrontal").position(), (geometry::TVector3f{0, 1.4f, 0}));
    EXPECT_EQ(object<scene::Grid>(view, "troncofrontal").direction(), (geometry::TVector3f{0, 0.2f, 1}));
    EXPECT_EQ(object<scene::Grid>(view, "troncosagital").direction(), (geometry::TVector3f{1, 0.2f, 0}));
    EXPECT_FALSE(object<scene::Grid>(view, "sagital").visible());
    EXPECT_TRUE(object<scene::Grid>(view, "frontal").visible());
    EXPECT_TRUE(object<scene::Grid>(view, "troncofrontal").visible());
    EXPECT_FALSE(object<scene::Grid>(view, "troncosagital").visible());
}

// The assessments place the planes several times a second; only a change the
// picture shows asks the view for a frame.
TEST(TrackerSceneTest, PlacingOrShowingPlanesSaysWhetherThePictureChanges) {
    TrackerScene view;
    geometry::BodyPlanes here;
    here.grids.frontal = {{0, 1, 0}, {0, 0, 1}};
    geometry::BodyPlanes there = here;
    there.grids.frontal = {{0, 1.1f, 0}, {0, 0, 1}};
    const geometry::PlaneVisibility frontal{.frontal = true};
    const geometry::PlaneVisibility none{};

    EXPECT_FALSE(view.place_planes(here)) << "hidden planes move unseen";
    EXPECT_FALSE(view.place_planes(there));
    EXPECT_FALSE(view.set_plane_visibility(none)) << "nothing to hide";
    EXPECT_TRUE(view.set_plane_visibility(frontal));
    EXPECT_FALSE(view.set_plane_visibility(frontal)) << "shown already";
    // The last placement, made while hidden, was at height 1.1, so going back to 1.0 moves a grid
    // that is now on show. The same call again finds it there already.
    EXPECT_TRUE(view.place_planes(here)) << "a shown plane moves";
    EXPECT_FALSE(view.place_planes(here)) << "placed where it is";
    EXPECT_TRUE(view.set_plane_visibility(none));
}

}  // namespace

TEST(TrackerSceneTest, FusedJointsHaveAColourOfTheirOwn) {
    tracker::TrackerScene scene;
    const auto* mix = scene.scene().find<scene::PointList>("joints_mix");
    ASSERT_NE(mix, nullptr);
    // The fused skeleton can be drawn together with those of the single sensors, so its colour
    // must differ from the three joint states and from the line colours below.
    for (const auto state :
         {tracker::JointState::Tracked, tracker::JointState::Inferred, tracker::JointState::NotTracked})
        EXPECT_NE(mix->color(), tracker::colores_joint(state));
    for (const platform::Rgba& line : tracker::kLineColours)
        EXPECT_NE(mix->color(), line);
}
