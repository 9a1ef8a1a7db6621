// Rendered bodies labelled part by part, for training the tracker's body-part
// forest: people of many heights, proportions and girths, in loose or tight
// clothes, in the scenarios' postures and random ones, turned every way, at
// 1 to 4 m from a sensor at varying height and tilt, with a real sensor's
// depth artefacts.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "body/body.h"
#include "bodytrack/part_forest.h"
#include "bodytrack/part_training.h"
#include "runtimes/sim/worker/render.h"

namespace sim {

// The part of each pixel of a 320 x 240 image (255 where no body is): the
// part whose surface lies nearest the point the pixel sees. body_z is
// render_body_depth's output at that size; shape is shape_from_joints's.
std::vector<std::uint8_t> label_body_parts(const Camera& camera, const body::Joints& joints,
                                           const body::BodyShape& shape, const std::vector<float>& body_z);

// One labelled training image, deterministic in seed and index. Also adds to
// push_sum / push_count how far each visible part's centre lies behind the
// centre of its visible surface along the view ray.
struct PartScene {
    Camera camera;
    body::BodyDimensions dimensions;
    body::Pose pose;
    body::BodyShape shape;
};
PartScene random_part_scene(std::uint64_t seed, std::uint64_t index);

bodytrack::PartImage render_part_image(const PartScene& scene, std::uint64_t seed, std::uint64_t index, int samples,
                                       SensorRenderer& renderer, std::array<double, bodytrack::kPartCount>& push_sum,
                                       std::array<int, bodytrack::kPartCount>& push_count);

struct PartSetSettings {
    int images = 1000;
    int samples = 1000;  // pixels per image
    bodytrack::PartTraining training;
};

// Renders the images (on settings.training.threads threads) and grows the
// forest. progress(text) reports each stage from the calling thread.
bodytrack::PartForest make_part_forest(const PartSetSettings& settings,
                                       const std::function<void(const std::string&)>& progress = {});

// Per part, the share of its pixels the forest gives that part, over count
// bodies drawn from seed; the last entry is over all pixels.
std::array<float, bodytrack::kPartCount + 1> part_accuracy(const bodytrack::PartForest& forest, std::uint64_t seed,
                                                           int count);

}  // namespace sim
