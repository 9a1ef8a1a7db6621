// The configuration reader on arbitrary bytes: it applies lines in order up to
// the first that fails, never crashes, and keeps every value in its range.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tracker/core/nui_config.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const tracker::NuiLoad load = tracker::read_nui(text, tracker::nui_defaults(), "fuzz.nui");
    if (load.error.has_value() == load.mesh_line_read || (load.error && load.error->message.empty()))
        std::abort();
    for (int i = 0; i < tracker::kNuiValueLines; ++i)
        if (load.settings.values[i] < tracker::kNuiLines[i].min || load.settings.values[i] > tracker::kNuiLines[i].max)
            std::abort();
    return 0;
}
