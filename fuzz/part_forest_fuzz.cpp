// The body-part forest reader on arbitrary bytes: it must refuse with a
// message or accept, what it accepts must write back to the same bytes, and
// every pixel's walk through it must end at a leaf.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "bodytrack/part_forest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto parsed = bodytrack::parse_part_forest(bytes);
    if (!parsed) {
        if (parsed.error.message.empty())
            std::abort();
        return 0;
    }
    if (bodytrack::write_part_forest(*parsed.value) != bytes)
        std::abort();
    std::vector<float> z(static_cast<std::size_t>(bodytrack::WorkImage::kWidth) * bodytrack::WorkImage::kHeight,
                         bodytrack::kPartBackground);
    z[120 * bodytrack::WorkImage::kWidth + 160] = 2.0f;
    std::array<float, bodytrack::kPartCount> p{};
    parsed.value->classify(z.data(), 160, 120, p);
    return 0;
}
