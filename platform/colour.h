// The house colour of tables, charts and reports: 8 bits each of red, green
// and blue.
#pragma once

#include <cstdint>

namespace platform {

struct Rgb8 {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb8&, const Rgb8&) = default;
};

}  // namespace platform
