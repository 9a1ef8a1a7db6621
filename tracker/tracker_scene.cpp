/*
 * Fills a scene with fixed nodes once, in the constructor, and then only moves, refills, shows or
 * hides them. The add_ calls hand back references whose addresses are kept as members, so each
 * later method writes straight to its node without a lookup by name. Skeleton data flows from the
 * tracker through copy_skeletons, which compares before it writes. The environment is either a
 * mesh or a point cloud, one of the two nodes being emptied when the other is filled. The mesh
 * node holds the pose for both kinds, and the points are recomputed from it.
 */
#include "tracker/tracker_scene.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>
#include <string>

namespace tracker {

namespace {

// Also the colour of the environment's points, so that a cloud matches the front faces of a mesh.
constexpr platform::Rgba kEnvironmentFront{0.439f, 0.576f, 0.859f, 1.0f};
constexpr platform::Rgba kEnvironmentBack{0.373f, 0.624f, 0.624f, 1.0f};

// Starts hidden: a body plane appears only once set_plane_visibility asks for it, while
// place_planes may already have moved it.
scene::Grid& plane_grid(scene::Scene& s, const char* name) {
    scene::Grid& grid = s.add_grid(name);
    grid.set_lines(-1.0f, 1.0f, 0.5f);
    grid.set_color({1.0f, 1.0f, 1.0f, 0.5f});
    grid.set_visible(false);
    return grid;
}

// Writes by index and never resizes, so points must already hold at least as many entries as
// set.positions; the constructor sizes each joint list to kJointCount for this.
void copy_points(const JointSet& set, scene::PointList& points) {
    points.set_visible(set.visible);
    for (std::size_t j = 0; j < set.positions.size(); ++j) {
        const geometry::TVector3f p = set.positions[j];
        if (!(points.positions()[j] == p))
            points.set_position(j, p);
    }
    // Colours count only when there is one for each position. With 0 colours the list keeps the
    // colour it was given, and a partial set is never read out of step with the joints.
    if (set.colours.size() != set.positions.size())
        return;  // never filled: the plain colour stands
    points.set_coloring(scene::PointColoring::PerPoint);
    for (std::size_t j = 0; j < set.colours.size(); ++j) {
        const Rgba& c = set.colours[j];
        const platform::Rgba colour{c.r, c.g, c.b, c.a};
        if (!(points.point_colors()[j] == colour))
            points.set_point_color(j, colour);
    }
}

}  // namespace

// The joint, line and box nodes get their names, styles and capacities here. The later methods
// dereference the stored pointers without a null check, so each pointer must be set before the
// constructor returns.
TrackerScene::TrackerScene() {
    scene_.set_background({0.0f, 0.0f, 0.0f, 1.0f});
    scene::Camera& camera = scene_.camera();
    camera.position = kDefaultCameraPosition;
    camera.target = kDefaultCameraTarget;
    camera.focal_length = 50.0f;
    camera.depth_of_view = 100.0f;
    scene::Light& light = scene_.light();
    light.position = {5.0f, -5.0f, -5.0f};
    light.ambient = {1.0f, 1.0f, 1.0f, 1.0f};

    floor_ = &scene_.add_grid("floor");
    floor_->set_lines(-1.0f, 1.0f, 0.1f);
    floor_->set_color({0.0f, 0.0f, 0.61f, 1.0f});
    floor_->set_antialiased(true);
    floor_->set_axes_length(1.0f);

    scene::Axes& origin = scene_.add_axes("origin");
    origin.set_axis_length(0.25f);

    sagital_ = &plane_grid(scene_, "sagital");
    frontal_ = &plane_grid(scene_, "frontal");
    troncosagital_ = &plane_grid(scene_, "troncosagital");
    troncofrontal_ = &plane_grid(scene_, "troncofrontal");

    // The depth view's captured points.
    for (const char* name : {"GLPoints1", "GLPoints2"}) {
        scene::PointList& cloud = scene_.add_point_list(name);
        cloud.set_color({1.0f, 1.0f, 0.0f, 1.0f});
        cloud.set_point_size(4.0f);
    }

    // Names count from 1 while slots count from 0: slot 0 is "joints1". Slot 0 alone is drawn as
    // squares, which tells the first sensor's joints from those of the others.
    for (int k = 0; k < sensors::kSlotCount; ++k) {
        scene::PointList& points = scene_.add_point_list("joints" + std::to_string(k + 1));
        points.set_style(k == 0 ? scene::PointStyle::Square : scene::PointStyle::SmoothAdditive);
        points.resize(kJointCount);
        points.set_visible(false);
        joints_[static_cast<std::size_t>(k)] = &points;
    }
    // The fused set keeps this point size: copy_skeletons applies the joints width to the sensor
    // slots only.
    joints_mix_ = &scene_.add_point_list("joints_mix");
    joints_mix_->set_style(scene::PointStyle::SmoothAdditive);
    joints_mix_->set_color(kFusedJointColour);
    joints_mix_->set_point_size(5.0f);
    joints_mix_->resize(kJointCount);
    joints_mix_->set_visible(false);

    environment_ = &scene_.add_mesh("environment");
    scene::Material front, back;
    front.diffuse = kEnvironmentFront;
    back.diffuse = kEnvironmentBack;
    environment_->set_front_material(front);
    environment_->set_back_material(back);
    environment_points_ = &scene_.add_point_list("environment_points");
    environment_points_->set_color(kEnvironmentFront);
    environment_points_->set_point_size(2.0f);

    sensor_box_ = &scene_.add_box("sensor_box");
    scene::Material red;
    red.ambient = red.emission = {1.0f, 0.0f, 0.0f, 1.0f};
    red.diffuse = {1.0f, 0.0f, 0.0f, 0.7f};
    red.shininess = 25.0f;
    sensor_box_->set_material(red);
    // A starting size only, while the box is hidden; set_sensor_box replaces it before it decides
    // on visibility.
    sensor_box_->set_size({0.1f, 0.1f, 0.1f});
    sensor_box_->set_visible(false);

    for (int k = 0; k < sensors::kSlotCount; ++k) {
        scene::NodeLines& lines = scene_.add_node_lines("lines" + std::to_string(k + 1));
        lines.set_color(kLineColours[static_cast<std::size_t>(k)]);
        // Room for as many nodes as scratch_ can hold, so that a polyline growing from frame to
        // frame stays within what was reserved.
        lines.reserve(scratch_.size());
        lines_[static_cast<std::size_t>(k)] = &lines;
    }
}

// Point sizes and line widths are set on every call, but positions, colours and nodes only where
// they differ. scratch_ is shared by all slots and overwritten for each, so a span over it is good
// only within its own turn of the loop.
void TrackerScene::copy_skeletons(const TrackerCore& tracker) {
    const auto joints_width = static_cast<float>(tracker.options.joints_width);
    const auto lines_width = static_cast<float>(tracker.options.lines_width);
    for (int k = 0; k < sensors::kSlotCount; ++k) {
        scene::PointList& points = *joints_[static_cast<std::size_t>(k)];
        copy_points(tracker.joints(k), points);
        points.set_point_size(joints_width);

        const SkeletonLine& line = tracker.line(k);
        // node_count must lie between 0 and the 32 entries of scratch_, since it bounds the copy
        // below and the span made from it.
        const auto count = static_cast<std::size_t>(line.node_count);
        for (std::size_t n = 0; n < count; ++n)
            scratch_[n] = line.nodes[n];
        scene::NodeLines& lines = *lines_[static_cast<std::size_t>(k)];
        lines.set_line_width(lines_width);
        const std::span<const geometry::TVector3f> nodes(scratch_.data(), count);
        // The comparison covers length as well as content: a line that drops from 20 nodes to 18
        // is written again even if the first 18 are the same. A count of 0 empties a line that had
        // nodes.
        if (!std::ranges::equal(nodes, lines.nodes()))
            lines.set_nodes(nodes);
    }
    copy_points(tracker.joints_mix, *joints_mix_);
}

void TrackerScene::set_camera_target(geometry::TVector3f target) { scene_.camera().target = target; }

void TrackerScene::set_floor_visible(bool visible) { floor_->set_visible(visible); }

// Moves hidden grids too, so that a plane shown later stands at the current place at once. That
// move is not reported here; set_plane_visibility reports the change when the plane appears.
bool TrackerScene::place_planes(const geometry::BodyPlanes& planes) {
    bool shown_moved = false;
    auto place = [&shown_moved](scene::Grid& grid, const geometry::GridPlacement& at) {
        // Must be worked out before the two setters, or the grid would be compared with the values
        // just written and never seem to move. The result adds up over the four grids: one visible
        // move is enough for true.
        shown_moved |= grid.visible() && !(grid.position() == at.position && grid.direction() == at.direction);
        grid.set_position(at.position);
        grid.set_direction(at.direction);
    };
    place(*sagital_, planes.grids.sagital);
    place(*frontal_, planes.grids.frontal);
    place(*troncofrontal_, planes.grids.troncofrontal);
    place(*troncosagital_, planes.grids.troncosagital);
    return shown_moved;
}

bool TrackerScene::set_plane_visibility(const geometry::PlaneVisibility& visibility) {
    bool changed = false;
    auto show = [&changed](scene::Grid& grid, bool visible) {
        // The old visibility is read before it is overwritten, so showing a plane already shown
        // leaves changed as it was.
        changed |= grid.visible() != visible;
        grid.set_visible(visible);
    };
    show(*sagital_, visibility.sagital);
    show(*frontal_, visibility.frontal);
    show(*troncofrontal_, visibility.troncofrontal);
    show(*troncosagital_, visibility.troncosagital);
    return changed;
}

// Takes the mesh by value, so the point branch can centre it in place without touching the
// caller's data.
void TrackerScene::set_environment(mesh::Mesh environment) {
    if (environment.is_point_cloud()) {
        mesh::centre_on_barycentre(environment);
        cloud_.clear();
        cloud_.reserve(environment.vertices.size());
        cloud_.insert(cloud_.end(), environment.vertices.begin(), environment.vertices.end());
        environment_->clear();
        // Fills the points from cloud_ with the pose the mesh node has now, so a new cloud needs
        // no separate call to set_environment_pose.
        place_environment_points();
    } else {
        std::vector<TVector3f> scene_normals = mesh::vertex_normals(environment, false);
        std::vector<TVector3f> vertices = environment.vertices;
        std::vector<std::uint32_t> indices;
        indices.reserve(environment.triangles.size() * 3);
        // Flattens the triangles into one index list: {0,1,2} and {2,1,3} become 0,1,2,2,1,3.
        for (const auto& t : environment.triangles)
            indices.insert(indices.end(), t.begin(), t.end());
        environment_->set_geometry(std::move(vertices), std::move(scene_normals), std::move(indices));
        // Centring and turning the normals work on the node's own geometry, so both come after
        // set_geometry.
        environment_->center_on_barycentre();
        environment_->invert_normals();
        // An empty cloud_ also tells set_environment_pose that there are no points to place.
        cloud_.clear();
        environment_points_->clear();
    }
    set_environment_visible(true);
}

// Switches both nodes together, so the caller need not know which kind is loaded; the one that was
// emptied has nothing to draw.
void TrackerScene::set_environment_visible(bool visible) {
    environment_->set_visible(visible);
    environment_points_->set_visible(visible);
}

void TrackerScene::set_environment_pose(const std::array<int, 3>& desp_cm, const std::array<int, 3>& rot_degrees) {
    // Centimetres to metres: a displacement of 150 becomes 1.5. The pose goes to the mesh node
    // first because place_environment_points reads it back from there.
    environment_->set_position({float(desp_cm[0]) / 100.0f, float(desp_cm[1]) / 100.0f, float(desp_cm[2]) / 100.0f});
    environment_->set_roll_degrees(float(rot_degrees[0]));
    environment_->set_turn_degrees(float(rot_degrees[1]));
    environment_->set_pitch_degrees(float(rot_degrees[2]));
    if (!cloud_.empty())
        place_environment_points();
}

// Points take the mesh's placement: rolled about z, pitched about x, turned
// about y, then moved.
void TrackerScene::place_environment_points() {
    // Each call starts again from the centred points in cloud_, not from those already placed, so
    // repeated poses replace one another and do not add up.
    const double k = std::numbers::pi / 180.0;
    const double roll = environment_->roll_degrees() * k, pitch = environment_->pitch_degrees() * k,
                 turn = environment_->turn_degrees() * k;
    const geometry::TVector3f at = environment_->position();
    environment_points_->resize(cloud_.size());
    for (std::size_t i = 0; i < cloud_.size(); ++i) {
        double x = cloud_[i].x, y = cloud_[i].y, z = cloud_[i].z;
        // t keeps the new coordinate until the old one has been used for the second. With all
        // three angles at 90 degrees, (1,0,0) rolls to (0,1,0), pitches to (0,0,1) and turns back
        // to (1,0,0); another order of the rotations would give another result.
        double t = x * std::cos(roll) - y * std::sin(roll);
        y = x * std::sin(roll) + y * std::cos(roll);
        x = t;
        t = y * std::cos(pitch) - z * std::sin(pitch);
        z = y * std::sin(pitch) + z * std::cos(pitch);
        y = t;
        t = x * std::cos(turn) + z * std::sin(turn);
        z = -x * std::sin(turn) + z * std::cos(turn);
        x = t;
        environment_points_->set_position(i, {float(x) + at.x, float(y) + at.y, float(z) + at.z});
    }
}

void TrackerScene::set_sensor_box(const VirtualSensor& sensor) {
    sensor_box_->set_position(sensor.box_centre);
    sensor_box_->set_size(sensor.box_size());
    sensor_box_->set_visible(sensor.box_visible);
}

}  // namespace tracker
