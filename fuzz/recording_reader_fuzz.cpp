// The recording reader on arbitrary bytes: it must refuse or accept without
// crashing, whatever it accepts must write back to text it reads the same, and
// reading rows in one pass must give what reading them field by field gives:
// the same frames, or the same fault at the same place.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "recording/recording.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    recording::set_quick_rows_for_testing(false);
    const auto by_fields = recording::parse_recording(text);
    recording::set_quick_rows_for_testing(true);
    const auto parsed = recording::parse_recording(text);
    if (static_cast<bool>(parsed) != static_cast<bool>(by_fields))
        std::abort();
    if (!parsed) {
        if (parsed.error.message.empty() || parsed.error.text() != by_fields.error.text())
            std::abort();
        return 0;
    }
    if (!(*parsed.value == *by_fields.value))
        std::abort();
    const auto again = recording::parse_recording(recording::write_recording(*parsed.value));
    if (!again || !(*again.value == *parsed.value))
        std::abort();
    return 0;
}
