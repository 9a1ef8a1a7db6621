// The static scene behind the people: a working-resolution depth image, the
// floor plane fitted to it, a background model of what stays put, and the
// segmentation of what is left into people.
#pragma once

#include <cstdint>
#include <vector>

#include "bodytrack/skeleton_producer.h"
#include "geometry/vector3.h"

namespace bodytrack {

using geometry::TVector3f;

// Depth at 320 x 240 with the sensor's field of view; z in metres, 0 where
// there is no reading. Pixel (col, row) looks along ((col - 160) * k, (120 -
// row) * k, 1) with k twice the sensor's radians per pixel.
struct WorkImage {
    static constexpr int kWidth = 320, kHeight = 240;
    std::vector<float> z = std::vector<float>(static_cast<std::size_t>(kWidth) * kHeight);

    float at(int col, int row) const {
        return z[static_cast<std::size_t>(row) * kWidth + static_cast<std::size_t>(col)];
    }
    static float pixel_angle();
    TVector3f point(int col, int row) const;
    // Fractional pixel of a skeleton-space point; false behind the sensor.
    static bool project(const TVector3f& p, float& col, float& row);
};

// Takes every other pixel of a 640 x 480 frame, every pixel of a 320 x 240
// one; false for any other size.
bool to_work_image(const DepthFrame& frame, WorkImage& out);

// The sensor's depth step (metres) at z: the real sensor measures disparity,
// so its steps grow with the square of the distance.
float depth_step(float z);

// The floor: height above it of a skeleton-space point p is dot(normal, p) + d.
struct FloorPlane {
    TVector3f normal{0, 1, 0};
    float d = 0.8f;
    bool fitted = false;  // false: a guess (no floor in view)
    float height_of(const TVector3f& p) const { return normal.x * p.x + normal.y * p.y + normal.z * p.z + d; }
};

// Robust fit over the pixels where mask is 0 (mask may be empty); the floor
// must be within 35 degrees of the sensor's horizontal. nullopt-like: fitted false.
FloorPlane fit_floor(const WorkImage& image, const std::vector<std::uint8_t>& mask);

// Per-pixel depth of what stays put, learned only where no person is.
class BackgroundModel {
public:
    void reset();
    // people: per-pixel person labels of this frame (0: none).
    void learn(const WorkImage& image, const std::vector<std::uint8_t>& people);
    // Takes the pixels' depths at once: what was taken for a person is a
    // still object.
    void take(const WorkImage& image, const std::vector<int>& pixels);
    // True when the reading at i is nearer than the learned background, or no
    // background is known there.
    bool in_front(std::size_t i, float z) const;

private:
    std::vector<float> background_, candidate_;
    std::vector<std::uint8_t> count_;
};

// A connected region of foreground that has a person's size.
struct Blob {
    std::vector<int> pixels;  // indices into the work image
    TVector3f centroid;       // skeleton space
    float top = 0;            // highest point above the floor, metres
    float bottom = 0;         // lowest point above the floor
    int col0 = 0, col1 = 0, row0 = 0, row1 = 0;
};

// Connected components of foreground pixels (above the floor, in front of the
// background), split where depth jumps, kept when they have a person's size;
// small pieces next to a person join it. labels gets 1 + blob index per pixel.
std::vector<Blob> find_people(const WorkImage& image, const FloorPlane& floor, const BackgroundModel& background,
                              std::vector<std::uint8_t>& labels);

}  // namespace bodytrack
