// The recording reader on arbitrary bytes: it must refuse or accept without
// crashing, and whatever it accepts must write back to text it reads the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "recording/recording.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto parsed = recording::parse_recording(text);
    if (!parsed) {
        if (parsed.error.message.empty())
            std::abort();
        return 0;
    }
    const auto again = recording::parse_recording(recording::write_recording(*parsed.value));
    if (!again || !(*again.value == *parsed.value))
        std::abort();
    return 0;
}
