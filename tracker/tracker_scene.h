// The tracker's 3D scene: camera, light, floor, origin marker, body-plane
// grids, capture clouds, joint sets and skeleton lines, and the copy of the
// tracker's joint sets and polylines into it on every repaint. No Qt.
#pragma once

#include "geometry/body_geometry.h"
#include "mesh/ply_reader.h"
#include "tracker/core/tracker_core.h"
#include "tracker/core/virtual_sensor.h"
#include "tracker/scene/scene_model.h"

#include <array>

namespace tracker {

inline constexpr geometry::TVector3f kDefaultCameraPosition{-1.2f, 1.0f, -1.2f};
inline constexpr geometry::TVector3f kDefaultCameraTarget{0.0f, 0.7f, 0.0f};

// Line colour of each sensor slot's skeleton.
inline constexpr std::array<platform::Rgba, sensors::kSlotCount> kLineColours = {{
    {0.0f, 1.0f, 1.0f, 1.0f},
    {1.0f, 0.25f, 0.0f, 1.0f},
    {0.0f, 1.0f, 0.498f, 1.0f},
    {1.0f, 0.0f, 1.0f, 1.0f},
}};

// The one colour of the fused skeleton's joints ("Mixed Skeletons"): unlike
// the tracking states' white, yellow and red and every line colour.
inline constexpr platform::Rgba kFusedJointColour{0.62f, 0.45f, 1.0f, 1.0f};

class TrackerScene {
public:
    TrackerScene();
    TrackerScene(const TrackerScene&) = delete;
    TrackerScene& operator=(const TrackerScene&) = delete;

    scene::Scene& scene() { return scene_; }
    const scene::Scene& scene() const { return scene_; }

    // Copies the joint sets (positions, colours, visibility), the skeleton
    // lines and the joint and line widths. Only what differs from the scene is
    // written, so an unchanged skeleton costs no upload, and nothing is
    // allocated.
    void copy_skeletons(const TrackerCore& tracker);

    void set_camera_target(geometry::TVector3f target);
    void set_floor_visible(bool visible);

    // Both say whether the picture changes: a hidden plane moves unseen.
    bool place_planes(const geometry::BodyPlanes& planes);
    bool set_plane_visibility(const geometry::PlaneVisibility& visibility);

    // The environment replaces the previous one, centred on its barycentre with
    // its normals turned around; a point cloud is shown as points. It is made
    // visible.
    void set_environment(mesh::Mesh environment);
    void set_environment_visible(bool visible);
    // Displacement in centimetres; Rot X rolls about the object's z axis, Rot Y
    // turns about its y axis, Rot Z pitches about its x axis (degrees, absolute).
    void set_environment_pose(const std::array<int, 3>& desp_cm, const std::array<int, 3>& rot_degrees);
    const scene::Mesh& environment_mesh() const { return *environment_; }
    const scene::PointList& environment_points() const { return *environment_points_; }

    // The sensor box's centre, extents and visibility from the virtual sensor.
    void set_sensor_box(const VirtualSensor& sensor);
    const scene::Box& sensor_box() const { return *sensor_box_; }

private:
    void place_environment_points();

    scene::Scene scene_;
    scene::Grid* floor_ = nullptr;
    scene::Grid* sagital_ = nullptr;
    scene::Grid* frontal_ = nullptr;
    scene::Grid* troncosagital_ = nullptr;
    scene::Grid* troncofrontal_ = nullptr;
    std::array<scene::PointList*, sensors::kSlotCount> joints_{};
    scene::PointList* joints_mix_ = nullptr;
    std::array<scene::NodeLines*, sensors::kSlotCount> lines_{};
    std::array<geometry::TVector3f, 32> scratch_{};
    scene::Mesh* environment_ = nullptr;
    scene::PointList* environment_points_ = nullptr;
    std::vector<geometry::TVector3f> cloud_;  // the point cloud, centred, before its pose
    scene::Box* sensor_box_ = nullptr;
};

}  // namespace tracker
