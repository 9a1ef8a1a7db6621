// A recording on arbitrary bytes, assessed whole when it parses: the tracker,
// OWAS and REBA over whatever frames a reader accepts, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "assess/pipeline.h"
#include "recording/recording.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto recording = recording::parse_recording(text, "fuzz.csv");
    if (!recording)
        return 0;
    assess::AssessSettings settings;
    settings.method = assess::Method::Both;
    assess::Pipeline pipeline(settings, 1000);  // a small history keeps long recordings quick
    pipeline.run(*recording.value);
    return 0;
}
