// The tracker configuration file (.nui): 24 lines ended by CR LF, one value
// per line, booleans "-1"/"0", the environment mesh's path last.
#pragma once

#include <cstdint>

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_error.h"

namespace tracker {

inline constexpr int kNuiValueLines = 23;  // the mesh file name is line 24
inline constexpr const char* kDefaultConfigName = "conf.nui";

// Lines 1..23 by their place in the file.
enum NuiLine : int {
    kCentered,
    kSeated,
    kAllSkeletons,
    kMixed,
    kConstLimbLength,
    kShowEnvironment,
    kSmoothing,
    kCorrection,
    kPrediction,
    kJitterRadius,
    kMaxDeviation,
    kSkeletonHeight,
    kLinesWidth,
    kJointsWidth,
    kDespX,
    kDespY,
    kDespZ,
    kRotX,
    kRotY,
    kRotZ,
    kTargetX,
    kTargetY,
    kTargetZ,
};

struct NuiLineSpec {
    bool boolean;
    int min;
    int max;
    int default_value;  // booleans 1 (on) or 0 (off)
};

extern const std::array<NuiLineSpec, kNuiValueLines> kNuiLines;

struct NuiSettings {
    std::array<int, kNuiValueLines> values{};  // booleans as 1 or 0
    std::string mesh_file;                     // UTF-8; empty for none

    bool flag(NuiLine line) const { return values[line] != 0; }
    friend bool operator==(const NuiSettings&, const NuiSettings&) = default;
};

// The window's defaults.
NuiSettings nui_defaults();

// The file's text; line 24 is the mesh file when with_environment, else empty.
std::string write_nui(const NuiSettings& settings, bool with_environment);

// What a load applied: the lines read in order up to the first that does not
// convert. Values outside a line's range are clamped to it.
struct NuiLoad {
    NuiSettings settings;         // current with the applied lines replaced
    int lines_applied = 0;        // 0..23
    bool mesh_line_read = false;  // all 23 converted; settings.mesh_file is line 24
    std::optional<platform::FileError> error;
};
NuiLoad read_nui(std::string_view text, const NuiSettings& current, const std::string& file_name);
// 24 short lines and a mesh path.
inline constexpr std::uintmax_t kMaxNuiBytes = 64ull << 10;

NuiLoad read_nui_file(const std::filesystem::path& path, const NuiSettings& current);

// Writes the file through platform::OutputFiles: its temporary file is
// created first, then it asks whether line 24 carries the mesh file, and the
// file is replaced once whole. Nothing is asked or written when the file
// cannot be created or its name is taken by anything but a regular file.
platform::Status save_nui_file(const std::filesystem::path& path, const NuiSettings& settings,
                               const std::function<bool()>& ask_with_environment);

// Text-to-boolean and text-to-integer as the file's readers convert them.
std::optional<bool> text_to_bool(std::string_view text);
std::optional<int> text_to_int(std::string_view text);

// Line 24 as UTF-8: kept when it is valid UTF-8, else read as Latin-1.
std::string utf8_or_latin1(std::string_view bytes);

}  // namespace tracker
