// The depth image reader on arbitrary bytes: it must refuse with a message or
// accept, and what it accepts must write back to bytes it reads the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "bodytrack/depth_pgm.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto parsed = bodytrack::parse_depth_pgm(bytes);
    if (!parsed) {
        if (parsed.error.message.empty())
            std::abort();
        return 0;
    }
    const auto again = bodytrack::parse_depth_pgm(bodytrack::write_depth_pgm(*parsed.value));
    if (!again || !(*again.value == *parsed.value))
        std::abort();
    return 0;
}
