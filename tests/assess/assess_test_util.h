// Hand-made skeleton recordings and scratch folders for the assessment tests.
#pragma once

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "recording/recording.h"
#include "tests/support/temp_dir.h"

namespace assess_test {

namespace fs = std::filesystem;

// A person 2.5 m in front of the sensor, upright, hip centre at hip_x (the
// walking test only runs off x = 0).
struct Posture {
    bool left_arm_up = false;
    bool right_arm_up = false;
    double knee_flexion = 0;  // both knees, lower legs swung back, degrees
    float hip_x = 0.5f;
};

inline recording::RecordedSkeleton skeleton(const Posture& p) {
    recording::RecordedSkeleton s;
    s.skeleton = 0;
    s.tracking_state = NUI_SKELETON_TRACKED;
    const float x = p.hip_x, z = 2.5f;
    auto at = [&](int j, float dx, float y, float dz = 0) {
        s.positions[static_cast<std::size_t>(j)] = {x + dx, y, z + dz};
    };
    at(0, 0, 0.10f);  // hip centre
    at(1, 0, 0.30f);  // spine
    at(2, 0, 0.60f);  // shoulder centre
    at(3, 0, 0.80f);  // head
    const float left_elbow = p.left_arm_up ? 0.85f : 0.30f, right_elbow = p.right_arm_up ? 0.85f : 0.30f;
    at(4, -0.20f, 0.60f);  // left shoulder
    at(5, -0.20f, left_elbow);
    at(6, -0.20f, left_elbow + (p.left_arm_up ? 0.25f : -0.25f));
    at(7, -0.20f, left_elbow + (p.left_arm_up ? 0.32f : -0.32f));
    at(8, 0.20f, 0.60f);  // right shoulder
    at(9, 0.20f, right_elbow);
    at(10, 0.20f, right_elbow + (p.right_arm_up ? 0.25f : -0.25f));
    at(11, 0.20f, right_elbow + (p.right_arm_up ? 0.32f : -0.32f));
    const double f = p.knee_flexion * 3.14159265358979 / 180.0;
    const auto ankle_y = static_cast<float>(-0.35 - 0.45 * std::cos(f));
    const auto ankle_dz = static_cast<float>(0.45 * std::sin(f));
    for (const auto& [hip, side] : {std::pair{12, -0.12f}, std::pair{16, 0.12f}}) {
        at(hip, side, 0.05f);
        at(hip + 1, side, -0.35f);  // knee
        at(hip + 2, side, ankle_y, ankle_dz);
        at(hip + 3, side, ankle_y, ankle_dz - 0.10f);  // foot
    }
    s.states.fill(NUI_SKELETON_POSITION_TRACKED);
    return s;
}

inline recording::RecordedFrame frame(std::int64_t t_ms, const Posture& p, int sensor = 1) {
    recording::RecordedFrame f;
    f.sensor = sensor;
    f.time_ms = t_ms;
    f.skeletons.push_back(skeleton(p));
    return f;
}

inline recording::RecordedFrame nobody(std::int64_t t_ms, int sensor = 1) {
    recording::RecordedFrame f;
    f.sensor = sensor;
    f.time_ms = t_ms;
    recording::RecordedSkeleton none;
    none.tracking_state = NUI_SKELETON_NOT_TRACKED;
    f.skeletons.push_back(none);
    return f;
}

using test_support::read_text;
using test_support::write_text;
// A fresh folder, removed with everything in it.
using ScratchDir = test_support::TempDir;

// Every file and folder below dir, relative to it, sorted.
// The lines of a text, without their line ends.
inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t eol = text.find('\n', start);
        out.push_back(text.substr(start, eol == std::string::npos ? std::string::npos : eol - start));
        if (eol == std::string::npos)
            break;
        start = eol + 1;
    }
    return out;
}

inline std::vector<std::string> listing(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        names.push_back(fs::relative(e.path(), dir).string());
    std::sort(names.begin(), names.end());
    return names;
}

// The folder holding the programs (build/bin).
inline fs::path bin_dir() {
    const char* dir = std::getenv("POSTURION_BIN_DIR");
    return dir ? fs::path(dir) : fs::path();
}

// Runs a program through the shell, each argument in single quotes (none of
// ours holds one), with its output in stdout_file; the exit code.
inline int run_program(const fs::path& program, const std::vector<std::string>& args, const fs::path& stdout_file) {
    std::string command = "'" + program.string() + "'";
    for (const std::string& a : args)
        command += " '" + a + "'";
    command += " > '" + stdout_file.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace assess_test
