#include "tracker/tracker_scene.h"

#include <algorithm>
#include <span>
#include <string>

namespace tracker {

namespace {

scene::Vec3 vec(const TVector3f& v) { return {v.x, v.y, v.z}; }

scene::Grid& plane_grid(scene::Scene& s, const char* name) {
    scene::Grid& grid = s.add_grid(name);
    grid.set_lines(-1.0f, 1.0f, 0.5f);
    grid.set_color({1.0f, 1.0f, 1.0f, 0.5f});
    grid.set_visible(false);
    return grid;
}

void copy_points(const JointSet& set, scene::PointList& points) {
    points.set_visible(set.visible);
    for (std::size_t j = 0; j < set.positions.size(); ++j) {
        const scene::Vec3 p = vec(set.positions[j]);
        if (!(points.positions()[j] == p))
            points.set_position(j, p);
    }
    if (set.colours.size() != set.positions.size())
        return;  // never filled: the plain colour stands
    points.set_coloring(scene::PointColoring::PerPoint);
    for (std::size_t j = 0; j < set.colours.size(); ++j) {
        const Rgba& c = set.colours[j];
        const scene::Color colour{c.r, c.g, c.b, c.a};
        if (!(points.point_colors()[j] == colour))
            points.set_point_color(j, colour);
    }
}

}  // namespace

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

    for (int k = 0; k < sensors::kSlotCount; ++k) {
        scene::PointList& points = scene_.add_point_list("joints" + std::to_string(k + 1));
        points.set_style(k == 0 ? scene::PointStyle::Square : scene::PointStyle::SmoothAdditive);
        points.resize(kJointCount);
        points.set_visible(false);
        joints_[static_cast<std::size_t>(k)] = &points;
    }
    joints_mix_ = &scene_.add_point_list("joints_mix");
    joints_mix_->set_style(scene::PointStyle::SmoothAdditive);
    joints_mix_->set_color({1.0f, 1.0f, 0.0f, 1.0f});
    joints_mix_->set_point_size(5.0f);
    joints_mix_->resize(kJointCount);
    joints_mix_->set_visible(false);

    for (int k = 0; k < sensors::kSlotCount; ++k) {
        scene::NodeLines& lines = scene_.add_node_lines("lines" + std::to_string(k + 1));
        lines.set_color(kLineColours[static_cast<std::size_t>(k)]);
        lines.reserve(scratch_.size());
        lines_[static_cast<std::size_t>(k)] = &lines;
    }
}

void TrackerScene::copy_skeletons(const TrackerCore& tracker) {
    const auto joints_width = static_cast<float>(tracker.options.joints_width);
    const auto lines_width = static_cast<float>(tracker.options.lines_width);
    for (int k = 0; k < sensors::kSlotCount; ++k) {
        scene::PointList& points = *joints_[static_cast<std::size_t>(k)];
        copy_points(tracker.joints(k), points);
        points.set_point_size(joints_width);

        const SkeletonLine& line = tracker.line(k);
        const auto count = static_cast<std::size_t>(line.node_count);
        for (std::size_t n = 0; n < count; ++n)
            scratch_[n] = vec(line.nodes[n]);
        scene::NodeLines& lines = *lines_[static_cast<std::size_t>(k)];
        lines.set_line_width(lines_width);
        const std::span<const scene::Vec3> nodes(scratch_.data(), count);
        if (!std::ranges::equal(nodes, lines.nodes()))
            lines.set_nodes(nodes);
    }
    copy_points(tracker.joints_mix, *joints_mix_);
}

void TrackerScene::set_camera_target(scene::Vec3 target) { scene_.camera().target = target; }

void TrackerScene::set_floor_visible(bool visible) { floor_->set_visible(visible); }

void TrackerScene::place_planes(const geometry::BodyPlanes& planes) {
    auto place = [](scene::Grid& grid, const geometry::GridPlacement& at) {
        grid.set_position(vec(at.position));
        grid.set_direction(vec(at.direction));
    };
    place(*sagital_, planes.grids.sagital);
    place(*frontal_, planes.grids.frontal);
    place(*troncofrontal_, planes.grids.troncofrontal);
    place(*troncosagital_, planes.grids.troncosagital);
}

void TrackerScene::set_plane_visibility(const geometry::PlaneVisibility& visibility) {
    sagital_->set_visible(visibility.sagital);
    frontal_->set_visible(visibility.frontal);
    troncofrontal_->set_visible(visibility.troncofrontal);
    troncosagital_->set_visible(visibility.troncosagital);
}

}  // namespace tracker
