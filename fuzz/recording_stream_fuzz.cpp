// The streamed recording reader the tools use against the whole-file one, on
// arbitrary bytes written to a file: both accept with the same frames of each
// sensor in order, or both refuse with the same fault at the same place.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "recording/recording.h"

namespace {

// One file per fuzzing process, removed at its end.
struct InputFile {
    std::string path;
    InputFile() {
        const char* dir = std::getenv("TMPDIR");
        path =
            std::string(dir && dir[0] ? dir : "/tmp") + "/fuzz_recording_stream." + std::to_string(::getpid()) + ".csv";
    }
    ~InputFile() { std::remove(path.c_str()); }
} input;

std::vector<recording::RecordedFrame> of_sensor(const std::vector<recording::RecordedFrame>& frames, int sensor) {
    std::vector<recording::RecordedFrame> out;
    for (const auto& f : frames)
        if (f.sensor == sensor)
            out.push_back(f);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream out(input.path, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        if (!out)
            std::abort();
    }
    const auto whole = recording::parse_recording(text, input.path);
    std::vector<recording::RecordedFrame> streamed;
    const platform::Status st =
        recording::stream_recording(input.path, [&](const recording::RecordedFrame& f) { streamed.push_back(f); });
    if (static_cast<bool>(st) != static_cast<bool>(whole))
        std::abort();
    if (!st) {
        if (st.error().text() != whole.error.text())
            std::abort();
        return 0;
    }
    // The stream hands frames on as they complete: only each sensor's order is fixed.
    if (streamed.size() != whole.value->frames.size())
        std::abort();
    for (int sensor = 1; sensor <= 4; ++sensor)
        if (of_sensor(streamed, sensor) != of_sensor(whole.value->frames, sensor))
            std::abort();
    return 0;
}
