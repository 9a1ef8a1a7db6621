// The simulated sensors' world (metres, y up, floor at y = 0), and the camera
// model that maps it into a sensor's skeleton space and image.
//
// Skeleton space: metres, origin at the sensor, y up, z away from the sensor.
// The image is mirror-like: a point with larger x appears further right, so a
// worker who faces the sensor has his right side at larger x. A sensor with
// heading 0 looks along world -z; skeleton = R * (world - position) with
// R = rotation of 180 degrees about y at heading 0 and tilt 0; heading turns the
// sensor about world y (positive turns it to its left), tilt about the sensor's
// own x axis (positive looks up).
//
// Projection of the depth camera (640 x 480), exact inverse of
// NuiTransformDepthImageToSkeleton:
//   column = 320 + x / (z * k),  row = 240 - y / (z * k),  k = 0.003501 / 2
// The colour camera uses the same model from a viewpoint 2.5 cm to the
// sensor's right of the depth camera.
#pragma once

#include "geometry/vector3.h"

namespace sim {

using geometry::TVector3f;

// The room: the floor (y = 0) and a back wall at world z = back_wall_z, facing +z.
struct Room {
    float back_wall_z = -4.5f;
};

// A sensor's pose in the world.
struct Camera {
    TVector3f position{0.0f, 0.8f, 0.0f};
    float heading_deg = 0.0f;
    float tilt_deg = 0.0f;
};

inline constexpr float kDepthPixelAngle = 0.003501f / 2.0f;  // radians per pixel at 640 x 480

}  // namespace sim
