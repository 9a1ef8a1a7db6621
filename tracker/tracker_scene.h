// The tracker's 3D scene: camera, light, floor, origin marker, body-plane
// grids, capture clouds, joint sets and skeleton lines, and the copy of the
// tracker's joint sets and polylines into it on every repaint. No Qt.
#pragma once

#include "geometry/body_geometry.h"
#include "tracker/core/tracker_core.h"
#include "tracker/scene/scene_model.h"

#include <array>

namespace tracker {

inline constexpr scene::Vec3 kDefaultCameraPosition{-1.2f, 1.0f, -1.2f};
inline constexpr scene::Vec3 kDefaultCameraTarget{0.0f, 0.7f, 0.0f};

// Line colour of each sensor slot's skeleton.
inline constexpr std::array<scene::Color, sensors::kSlotCount> kLineColours = {{
    {0.0f, 1.0f, 1.0f, 1.0f},
    {1.0f, 0.25f, 0.0f, 1.0f},
    {0.0f, 1.0f, 0.498f, 1.0f},
    {1.0f, 0.0f, 1.0f, 1.0f},
}};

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

    void set_camera_target(scene::Vec3 target);
    void set_floor_visible(bool visible);

    void place_planes(const geometry::BodyPlanes& planes);
    void set_plane_visibility(const geometry::PlaneVisibility& visibility);

private:
    scene::Scene scene_;
    scene::Grid* floor_ = nullptr;
    scene::Grid* sagital_ = nullptr;
    scene::Grid* frontal_ = nullptr;
    scene::Grid* troncosagital_ = nullptr;
    scene::Grid* troncofrontal_ = nullptr;
    std::array<scene::PointList*, sensors::kSlotCount> joints_{};
    scene::PointList* joints_mix_ = nullptr;
    std::array<scene::NodeLines*, sensors::kSlotCount> lines_{};
    std::array<scene::Vec3, 32> scratch_{};
};

}  // namespace tracker
