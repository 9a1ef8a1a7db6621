// What the tracker's evaluation programs share: error statistics and the
// OWAS codes posturion-assess's pipeline gives a recording.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "assess/pipeline.h"
#include "bodytrack/part_forest.h"
#include "platform/clock.h"
#include "recording/recording.h"

namespace eval {

// The body-part forest the benchmarks track with: the file $POSTURION_FOREST
// names ("none": track without one), else the one in the build's bin/.
inline const bodytrack::PartForest* part_forest() {
    // Runs on the first call only: later calls return the same forest, and a change to the
    // environment variable after that has no effect.
    static const std::optional<bodytrack::PartForest> forest = []() -> std::optional<bodytrack::PartForest> {
        const char* env = std::getenv("POSTURION_FOREST");
        const std::string path = env != nullptr && *env != 0 ? env : POSTURION_BIN_DIR "/posturion_bodyparts.forest";
        if (path == "none")
            return std::nullopt;
        auto read = bodytrack::load_part_forest(path);
        // A forest that cannot be read does not stop the run; the caller gets a null pointer, just
        // as for "none". The message on stderr tells the two apart.
        if (!read) {
            std::fprintf(stderr, "no body-part forest: %s\n", read.error.text().c_str());
            return std::nullopt;
        }
        std::fprintf(stderr, "body-part forest %s\n", path.c_str());
        return std::move(*read.value);
    }();
    // Points into the static above, so it stays valid until the program ends and the caller must
    // not free it.
    return forest ? &*forest : nullptr;
}

// Sums in double so that many small errors are not lost to float rounding. No values give 0.
inline float mean(const std::vector<float>& v) {
    double s = 0;
    for (float x : v)
        s += x;
    return v.empty() ? 0.0f : static_cast<float>(s / static_cast<double>(v.size()));
}

// Takes a copy because nth_element reorders it.
inline float p95(std::vector<float> v) {
    if (v.empty())
        return 0;
    // Rounds down to a real sample without interpolating: 10 values give floor(8.55) = 8, the
    // ninth smallest.
    const auto k = static_cast<std::size_t>(std::floor(0.95 * static_cast<double>(v.size() - 1)));
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
    return v[k];
}

// The OWAS codes of every observation posturion-assess makes of rec.
inline std::vector<owas::observacion> codes_of(const recording::Recording& rec) {
    // The pipeline runs on this clock, installed for the whole process before the pipeline is
    // built and not put back afterwards.
    auto clock = std::make_shared<platform::ManualClock>();
    platform::Clock::set_instance(clock);
    assess::AssessSettings settings;
    assess::Pipeline pipeline(settings, 100000, clock.get());
    pipeline.run(rec);
    std::vector<owas::observacion> codes;
    // codigo counts from 1, so codes[k] is observation k + 1.
    for (std::size_t n = 1; n <= pipeline.cycle().history().size(); ++n)
        codes.push_back(pipeline.cycle().history().codigo(n));
    return codes;
}

// Every stored observation's classification, with the tick it was made on.
struct Observed {
    std::int64_t tick = 0;
    owas::ClassificationResult result;
};

inline std::vector<Observed> observations_of(const recording::Recording& rec) {
    auto clock = std::make_shared<platform::ManualClock>();
    platform::Clock::set_instance(clock);
    assess::AssessSettings settings;
    assess::Pipeline pipeline(settings, 100000, clock.get());
    std::vector<Observed> out;
    // Has to be set before run, which makes the observations. It captures out and pipeline by
    // reference; both outlive the run.
    pipeline.on_observation = [&](const owas::TickOutcome& o) { out.push_back({pipeline.ticks(), o.classification}); };
    pipeline.run(rec);
    return out;
}

// Compares these three codes only; a difference in another part of the observation still counts as
// agreement.
inline bool same_posture(const owas::observacion& a, const owas::observacion& b) {
    return a.espalda == b.espalda && a.brazos == b.brazos && a.piernas == b.piernas;
}

// Indexed by joint number, so the order must follow the NUI_SKELETON_POSITION values.
inline constexpr const char* kJointNames[] = {
    "hip centre", "spine",          "shoulder centre", "head",        "shoulder left", "elbow left", "wrist left",
    "hand left",  "shoulder right", "elbow right",     "wrist right", "hand right",    "hip left",   "knee left",
    "ankle left", "foot left",      "hip right",       "knee right",  "ankle right",   "foot right"};

}  // namespace eval
