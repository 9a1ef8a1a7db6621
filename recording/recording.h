// Skeleton recordings: the frames that sensors delivered, as a CSV text file
// (format in docs/recording-format.md). Reading refuses a file with any error
// whole and names the line and column.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nui/nui_api.h"
#include "platform/file_error.h"

namespace recording {

using platform::FileError;
using platform::Parsed;

inline constexpr std::string_view kRecordingMagic = "# posturion skeleton recording 1";
inline constexpr int kRecordingColumns = 5 + 4 * NUI_SKELETON_POSITION_COUNT;

struct RecordedPoint {
    float x = 0, y = 0, z = 0;
    friend bool operator==(const RecordedPoint&, const RecordedPoint&) = default;
};

struct RecordedSkeleton {
    int skeleton = 0;  // slot 0..5
    NUI_SKELETON_TRACKING_STATE tracking_state = NUI_SKELETON_TRACKED;
    DWORD quality_flags = 0;
    // For a position-only skeleton, joint 0 holds its position.
    std::array<RecordedPoint, NUI_SKELETON_POSITION_COUNT> positions{};
    std::array<NUI_SKELETON_POSITION_TRACKING_STATE, NUI_SKELETON_POSITION_COUNT> states{};
    friend bool operator==(const RecordedSkeleton&, const RecordedSkeleton&) = default;
};

struct RecordedFrame {
    int sensor = 1;                           // 1..4
    std::int64_t time_ms = 0;                 // from the start of the recording
    std::vector<RecordedSkeleton> skeletons;  // empty: nobody tracked
    friend bool operator==(const RecordedFrame&, const RecordedFrame&) = default;
};

struct Recording {
    std::vector<RecordedFrame> frames;  // in file order
    friend bool operator==(const Recording&, const Recording&) = default;
};

// The column names of the header line, in order.
const std::vector<std::string>& recording_header();

std::string write_recording(const Recording& recording);
// The magic line and the header line, each ending with a newline.
std::string recording_preamble();
// Appends the frame's rows, each ending with a newline (one row for a frame
// with nobody tracked).
void append_rows(std::string& out, const RecordedFrame& frame);
// Writes the file; on failure returns false and sets error.
bool save_recording(const std::string& path, const Recording& recording, std::string& error);

platform::Parsed<Recording> parse_recording(std::string_view text, const std::string& file_name = {});
// The largest recording read: about 20 hours of four sensors at 30 frames a second.
inline constexpr std::uintmax_t kMaxRecordingBytes = 4ull << 30;

platform::Parsed<Recording> load_recording(const std::string& path);

// Reads the recording at path in chunks and hands on_frame each frame once it
// is complete (a sensor's frame completes when its next frame begins, or at the
// end), so memory stays flat whatever the length. The first fault stops the
// read and is returned: frames handed on before it belong to a recording that
// is refused, and callers must treat what they made of them as lost.
// progress, when given, hears the bytes read so far and the file's size.
using FrameHandler = std::function<void(const RecordedFrame&)>;
using Progress = std::function<void(std::uintmax_t done, std::uintmax_t total)>;
platform::Status stream_recording(const std::string& path, const FrameHandler& on_frame, const Progress& progress = {});

// Where a frame begins in its file: its first row's byte offset and line number.
struct FramePlace {
    std::uintmax_t offset = 0;
    int line = 0;
    friend bool operator==(const FramePlace&, const FramePlace&) = default;
};
using PlacedFrameHandler = std::function<void(const RecordedFrame&, const FramePlace&)>;

// Reads a recording file from any frame on, a line at a time, so that a replay
// holds a frame or two rather than the file. The file stays open: one put in
// its place under the same name later is not seen.
class FrameReader {
public:
    FrameReader();
    ~FrameReader();
    FrameReader(FrameReader&&) noexcept;
    FrameReader& operator=(FrameReader&&) noexcept;

    // Opens path, checked as stream_recording checks it.
    platform::Status open(const std::string& path);
    // Another reader of the same open file, for another sensor.
    FrameReader another() const;
    // Reads the file from its start, refusing it for any fault as
    // stream_recording does, and hands on every frame once complete (in the
    // same order) with where it begins.
    platform::Status scan(const PlacedFrameHandler& on_frame);
    // next() then reads the frames of sensor from place on, a place that scan
    // handed on.
    void seek(const FramePlace& place, int sensor);
    // The sensor's next frame and where it begins; false at the end of the
    // file, and on a fault, which error() then holds.
    bool next(RecordedFrame& frame, FramePlace& place);
    const std::optional<platform::FileError>& error() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// For tests: rows are read in one pass unless this is off, when every row is
// read field by field; both must give the same frames and the same faults.
void set_quick_rows_for_testing(bool on);

inline constexpr std::size_t kStreamChunk = 1 << 20;
inline constexpr std::size_t kMaxLineBytes = 1 << 16;  // a row holds about 1 KB

// Conversions between a recorded frame and the runtime's skeleton frame.
RecordedFrame record_frame(int sensor, std::int64_t time_ms, const NUI_SKELETON_FRAME& frame);
// Fills skeletons, positions and states; tracking ids are left to the caller.
void replay_frame(const RecordedFrame& recorded, NUI_SKELETON_FRAME& frame);

struct SensorSummary {
    int sensor = 0;
    std::int64_t frames = 0;
    std::int64_t frames_tracked = 0;  // with a fully tracked skeleton
    std::int64_t first_ms = 0, last_ms = 0;
};
std::vector<SensorSummary> summarize(const Recording& recording);

// The same summary built frame by frame, as a recording is streamed.
class SummaryBuilder {
public:
    void add(const RecordedFrame& frame);
    std::vector<SensorSummary> result() const;  // by sensor number

private:
    std::array<SensorSummary, 4> by_sensor_{};
};

}  // namespace recording
