// The house colours: 8 bits each of red, green and blue for tables, charts
// and reports; red, green, blue and alpha from 0 to 1 for the 3D scene and
// the joints' tracking states.
#pragma once

#include <cstdint>

namespace platform {

struct Rgb8 {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb8&, const Rgb8&) = default;
};

struct Rgba {
    float r = 1, g = 1, b = 1, a = 1;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

}  // namespace platform
