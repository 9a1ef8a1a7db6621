// The recording reader on arbitrary bytes: it must refuse or accept without
// crashing, whatever it accepts must write back to text it reads the same, and
// reading rows in one pass must give what reading them field by field gives:
// the same frames, or the same fault at the same place. The replay's file
// reader must agree with it too, and read each sensor again from its places.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "recording/recording.h"

namespace {

bool has_long_line(std::string_view text) {
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        if (end - start > recording::kMaxLineBytes)
            return true;
        start = end + 1;
    }
    return false;
}

// The file reader agrees with parsed on text, and reads every sensor again
// from its first place.
void check_file_reader(std::string_view text, const platform::Parsed<recording::Recording>& parsed) {
    if (has_long_line(text))
        return;  // refused by the reader, which holds no more of a line
    // One file for the whole run, removed at its end.
    static const struct Scratch {
        std::string path = "/tmp/fuzz-recording-" + std::to_string(::getpid()) + ".csv";
        ~Scratch() { std::remove(path.c_str()); }
    } scratch;
    const std::string& path = scratch.path;
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(text.data(), static_cast<std::streamsize>(text.size()));
    recording::FrameReader reader;
    if (!reader.open(path))
        std::abort();
    std::map<int, std::vector<std::pair<recording::RecordedFrame, recording::FramePlace>>> scanned;
    const platform::Status st = reader.scan([&](const recording::RecordedFrame& f, const recording::FramePlace& at) {
        scanned[f.sensor].emplace_back(f, at);
    });
    if (static_cast<bool>(st) != static_cast<bool>(parsed))
        std::abort();
    if (!st) {
        if (st.error().line != parsed.error.line || st.error().column != parsed.error.column ||
            st.error().message != parsed.error.message)
            std::abort();
        return;
    }
    for (const auto& [sensor, frames] : scanned) {
        std::size_t k = 0;
        for (const recording::RecordedFrame& f : parsed.value->frames)
            if (f.sensor == sensor && (k >= frames.size() || !(frames[k++].first == f)))
                std::abort();
        if (k != frames.size())
            std::abort();
        reader.seek(frames.front().second, sensor);
        recording::RecordedFrame f;
        recording::FramePlace at;
        for (k = 0; reader.next(f, at); ++k)
            if (k >= frames.size() || !(f == frames[k].first) || !(at == frames[k].second))
                std::abort();
        if (k != frames.size() || reader.error())
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    recording::set_quick_rows_for_testing(false);
    const auto by_fields = recording::parse_recording(text);
    recording::set_quick_rows_for_testing(true);
    const auto parsed = recording::parse_recording(text);
    if (static_cast<bool>(parsed) != static_cast<bool>(by_fields))
        std::abort();
    check_file_reader(text, parsed);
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
