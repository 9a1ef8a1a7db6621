// Grows a body-part forest from labelled work images. Deterministic in the
// seed: the same images and settings give the same forest byte for byte,
// whatever the number of threads.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "bodytrack/part_forest.h"

namespace bodytrack {

// The seeded random numbers training draws from (splitmix64), shared with
// whoever renders its images so that both are reproducible the same way.
inline std::uint64_t part_mix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}
struct PartRandom {
    std::uint64_t state;
    std::uint64_t next() { return state = part_mix(state); }
    float uniform() { return static_cast<float>(next() >> 40) * (1.0f / 16777216.0f); }
    float between(float lo, float hi) { return lo + (hi - lo) * uniform(); }
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
};

// One rendered body: its depth with kPartBackground off the person, and the
// pixels sampled for training with their part.
struct PartImage {
    std::vector<float> z;  // WorkImage::kWidth x kHeight
    struct Sample {
        std::int32_t pixel = 0;
        std::uint8_t part = 0;
    };
    std::vector<Sample> samples;
};

struct PartTraining {
    int trees = 3;
    int depth = 20;
    int features = 100;         // candidate offset pairs per node
    int thresholds = 16;        // candidate thresholds per offset pair
    int min_samples = 20;       // a node with fewer becomes a leaf
    int split_samples = 4000;   // at most this many samples choose a node's split
    float max_offset = 160.0f;  // pixel-metres
    std::uint64_t seed = 1;
    int threads = 4;
};

// progress(done, total) after each level of each tree, from the calling thread.
PartForest train_part_forest(const std::vector<PartImage>& images, const PartTraining& settings,
                             const std::function<void(int, int)>& progress = {});

}  // namespace bodytrack
