// Synthetic depth and colour images of the room and the people in it, as a
// simulated sensor sees them.
#pragma once

#include "body/shape.h"
#include "runtimes/sim/worker/scene_geometry.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace sim {

struct RenderOptions {
    bool near_mode = false;  // readings 0.4..3 m instead of 0.8..4 m
};

// Renders one sensor's images. Keeps per-sensor caches (the empty room only
// changes when the sensor moves or tilts), so use one renderer per sensor.
// Not thread-safe; one thread per renderer.
class SensorRenderer {
public:
    SensorRenderer();
    ~SensorRenderer();
    SensorRenderer(const SensorRenderer&) = delete;
    SensorRenderer& operator=(const SensorRenderer&) = delete;

    // 640 x 480 depth, millimetres << 3 | player index on body pixels, 0 where
    // there is no reading (out of range). pitch in bytes, even, >= 1280; the
    // bytes between rows are left alone.
    void render_depth(const Camera& camera, const Room& room, const std::vector<body::BodyShape>& bodies,
                      const RenderOptions& options, std::uint16_t* out, int pitch);

    // The same scene unpacked for a sensor model: 640 x 480 rows without
    // padding of skeleton z in metres (+infinity where nothing is, no range
    // limits), and each surface's reflectance of the projector's infrared,
    // from 0 (returns nothing) to 255 (returns all of it).
    void render_depth_z(const Camera& camera, const Room& room, const std::vector<body::BodyShape>& bodies, float* z,
                        std::uint8_t* reflectance);

    // 640 x 480 colour, bytes blue, green, red, 0xFF; from the colour camera's
    // viewpoint (2.5 cm to the sensor's own right, i.e. at skeleton x = -0.025).
    // pitch in bytes, >= 2560.
    void render_color(const Camera& camera, const Room& room, const std::vector<body::BodyShape>& bodies,
                      std::uint8_t* out, int pitch);

    // Body-only depth at a reduced resolution (width x height, the same field of
    // view): the distance z in metres in skeleton space of the nearest body
    // surface at each pixel, +infinity where no body is. For deciding which
    // joints a sensor sees; cheap enough to run every frame. Pixel (column, row)
    // is where project_to_pixel(skeleton, width, height, ...) puts a point.
    void render_body_depth(const Camera& camera, const std::vector<body::BodyShape>& bodies, int width, int height,
                           std::vector<float>& out);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// World to a camera's skeleton space, and skeleton space to a depth pixel
// (fractional column and row; z <= 0 gives no pixel).
TVector3f world_to_skeleton(const Camera& camera, const TVector3f& world);
TVector3f skeleton_to_world(const Camera& camera, const TVector3f& skeleton);
bool project_to_depth_pixel(const TVector3f& skeleton, float& column, float& row);
// The same at another resolution with the same field of view (the runtime's
// convention: column = width / 2 + x / (z * k * 640 / width)).
bool project_to_pixel(const TVector3f& skeleton, int width, int height, float& column, float& row);

}  // namespace sim
