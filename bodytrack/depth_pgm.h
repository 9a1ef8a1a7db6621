// Depth frames from files: 16-bit binary PGM ("P5", maxval above 255,
// big-endian samples) holding millimetres, 0 for no reading, 640 x 480 or
// 320 x 240. The reader refuses anything else and says where.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_error.h"

namespace bodytrack {

struct DepthImage {
    int width = 0, height = 0;
    std::vector<std::uint16_t> mm;  // row by row
    friend bool operator==(const DepthImage&, const DepthImage&) = default;
};

platform::Parsed<DepthImage> parse_depth_pgm(std::string_view bytes, const std::string& file_name = {});
// One 640 x 480 frame of 16-bit samples and its header.
inline constexpr std::uintmax_t kMaxDepthPgmBytes = 1ull << 20;

platform::Parsed<DepthImage> load_depth_pgm(const std::string& path);

// The file's bytes for an image (maxval 65535).
std::string write_depth_pgm(const DepthImage& image);

}  // namespace bodytrack
