#include "recording/recording.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include "platform/text_reader.h"

namespace recording {
namespace {

constexpr int kFixedColumns = 5;
constexpr float kMaxCoordinate = 1000.0f;

void append_float(std::string& out, float v) {
    char buf[64];
    // Shortest text that reads back as the same float, always with a decimal point.
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    std::string_view s(buf, static_cast<std::size_t>(r.ptr - buf));
    out += s;
    if (s.find('.') == std::string_view::npos)
        out += ".0";
}

std::string in_quotes(std::string_view s) {
    if (s.size() > 40)
        return "'" + std::string(s.substr(0, 40)) + "...'";
    return platform::quoted(std::string(s));
}

bool g_quick_rows = true;

// A row's values, read and checked field by field.
struct RowValues {
    std::int64_t sensor = 0, time = 0, state = 0;
    RecordedSkeleton skeleton;
};

// The row's values in one pass over the line, without a string per field;
// false on anything a program would not write, and the reading field by
// field then finds the fault and says what it is.
bool quick_row(std::string_view line, RowValues& row) {
    const char* p = line.data();
    const char* const end = p + line.size();
    auto whole = [&](std::int64_t lo, std::int64_t hi, std::int64_t& out) {
        const char* start = p;
        std::int64_t v = 0;
        for (; p < end && *p >= '0' && *p <= '9' && p - start <= 15; ++p)
            v = v * 10 + (*p - '0');
        if (p == start || p - start > 15 || v < lo || v > hi)
            return false;
        out = v;
        return true;
    };
    auto comma = [&] {
        if (p == end || *p != ',')
            return false;
        ++p;
        return true;
    };
    std::int64_t& sensor = row.sensor;
    std::int64_t& time = row.time;
    std::int64_t& state = row.state;
    std::int64_t slot = 0, quality = 0;
    if (!whole(1, 4, sensor) || !comma() || !whole(0, 999999999999, time) || !comma() || !whole(0, 5, slot) ||
        !comma() || !whole(0, 2, state) || !comma() || !whole(0, 15, quality))
        return false;
    RecordedSkeleton& sk = row.skeleton;
    for (std::size_t j = 0; j < sk.positions.size(); ++j) {
        float xyz[3];
        for (float& v : xyz) {
            if (!comma())
                return false;
            p = platform::scan_decimal(p, end, v);
            if (!p || std::fabs(v) > kMaxCoordinate)
                return false;
        }
        std::int64_t js = 0;
        if (!comma() || !whole(0, 2, js) || (js != 0 && state != NUI_SKELETON_TRACKED))
            return false;
        sk.positions[j] = {xyz[0], xyz[1], xyz[2]};
        sk.states[j] = static_cast<NUI_SKELETON_POSITION_TRACKING_STATE>(js);
    }
    if (p != end)
        return false;
    sk.skeleton = static_cast<int>(slot);
    sk.tracking_state = static_cast<NUI_SKELETON_TRACKING_STATE>(state);
    sk.quality_flags = static_cast<DWORD>(quality);
    return true;
}

// Reads a recording line by line and hands each frame on once it is complete:
// a frame of a sensor completes when that sensor's next frame begins, or at
// the end. It keeps one open frame per sensor, so memory stays flat.
class Reader {
public:
    using Sink = std::function<void(RecordedFrame&&, std::size_t ordinal, const FramePlace& place)>;

    Reader(std::string file, Sink sink) : file_(std::move(file)), sink_(std::move(sink)) {}

    // The next line, without its line end; false on the first fault. quick,
    // when given, holds the values quick_row read from the line.
    bool line(std::string_view text, const RowValues* quick = nullptr) {
        ++line_;
        if (line_ == 1) {
            if (text.starts_with("\xEF\xBB\xBF"))
                text.remove_prefix(3);
            if (text != kRecordingMagic)
                return set_error(0, "the first line must be " + in_quotes(kRecordingMagic) +
                                        " (not a posturion skeleton recording, or another version)");
            return true;
        }
        if (text.empty() || text.front() == '#')
            return true;
        if (!header_seen_) {
            split(text);
            if (!check_header())
                return false;
            header_seen_ = true;
            return true;
        }
        return parse_row(text, quick);
    }

    // The byte offset of the line that line() reads next, for the places of frames.
    void set_offset(std::uintmax_t offset) { offset_ = offset; }
    // Goes on with line, a row of an earlier read: the magic and the header
    // were read then.
    void resume(int line) {
        line_ = line - 1;
        header_seen_ = true;
    }
    // A line that is not read, counted all the same.
    void skip_line() { ++line_; }

    // After the last line: the open frames in the order they began.
    bool finish() {
        if (line_ == 0)
            return set_error(0, "the file is empty");
        if (!header_seen_) {
            ++line_;
            return set_error(0, "the header line is missing");
        }
        std::vector<Open*> open;
        for (Open& o : open_)
            if (o.open)
                open.push_back(&o);
        std::sort(open.begin(), open.end(), [](const Open* a, const Open* b) { return a->ordinal < b->ordinal; });
        for (Open* o : open) {
            o->open = false;
            sink_(std::move(o->frame), o->ordinal, o->place);
        }
        return true;
    }

    const platform::FileError& error() const { return error_; }
    int line_number() const { return line_; }

private:
    struct Open {
        RecordedFrame frame;
        std::size_t ordinal = 0;  // the frame's place in the file
        FramePlace place;
        bool open = false;
        bool empty_row = false;  // the frame is a tracking_state 0 row
    };

    bool set_error(int column, std::string message) {
        error_ = {file_, line_, column, std::move(message)};
        return false;
    }

    void split(std::string_view line) {
        fields_.clear();
        std::size_t start = 0;
        while (true) {
            const std::size_t comma = line.find(',', start);
            if (comma == std::string_view::npos) {
                fields_.push_back(line.substr(start));
                break;
            }
            fields_.push_back(line.substr(start, comma - start));
            start = comma + 1;
        }
    }

    bool check_header() {
        const auto& names = recording_header();
        for (std::size_t i = 0; i < fields_.size() && i < names.size(); ++i)
            if (fields_[i] != names[i])
                return set_error(static_cast<int>(i + 1), "header column " + std::to_string(i + 1) + " must be " +
                                                              in_quotes(names[i]) + ", found " + in_quotes(fields_[i]));
        if (fields_.size() != names.size())
            return set_error(static_cast<int>(std::min(fields_.size(), names.size()) + 1),
                             "the header must have " + std::to_string(names.size()) + " columns, found " +
                                 std::to_string(fields_.size()));
        return true;
    }

    bool int_field(int column, std::int64_t lo, std::int64_t hi, std::int64_t& out) {
        const std::string_view f = fields_[static_cast<std::size_t>(column - 1)];
        const std::string& name = recording_header()[static_cast<std::size_t>(column - 1)];
        const auto v = f.size() > 15 ? std::nullopt : platform::parse_digits(f);
        if (!v)
            return set_error(column, name + " must be a whole number, found " + in_quotes(f));
        out = *v;
        if (out < lo || out > hi)
            return set_error(column, name + " must be " + std::to_string(lo) + " to " + std::to_string(hi) +
                                         ", found " + std::string(f));
        return true;
    }

    bool field_values(std::string_view line) {
        split(line);
        std::int64_t& sensor = row_.sensor;
        std::int64_t& time = row_.time;
        std::int64_t& state = row_.state;
        if (fields_.size() != static_cast<std::size_t>(kRecordingColumns))
            return set_error(static_cast<int>(std::min<std::size_t>(fields_.size(), kRecordingColumns) + 1),
                             "a row must have " + std::to_string(kRecordingColumns) + " columns, found " +
                                 std::to_string(fields_.size()));
        std::int64_t slot = 0, quality = 0;
        if (!int_field(1, 1, 4, sensor) || !int_field(2, 0, 999999999999, time) || !int_field(3, 0, 5, slot) ||
            !int_field(4, 0, 2, state) || !int_field(5, 0, 15, quality))
            return false;
        RecordedSkeleton& sk = row_.skeleton;
        sk.skeleton = static_cast<int>(slot);
        sk.tracking_state = static_cast<NUI_SKELETON_TRACKING_STATE>(state);
        sk.quality_flags = static_cast<DWORD>(quality);
        for (int j = 0; j < NUI_SKELETON_POSITION_COUNT; ++j) {
            const int base = kFixedColumns + 4 * j + 1;
            float xyz[3];
            for (int a = 0; a < 3; ++a) {
                const std::string_view f = fields_[static_cast<std::size_t>(base + a - 1)];
                const auto v = platform::parse_decimal(f);
                if (!v)
                    return set_error(base + a, recording_header()[static_cast<std::size_t>(base + a - 1)] +
                                                   " must be a decimal number such as -0.25, found " + in_quotes(f));
                xyz[a] = *v;
                if (std::fabs(xyz[a]) > kMaxCoordinate)
                    return set_error(base + a, recording_header()[static_cast<std::size_t>(base + a - 1)] +
                                                   " is out of range (more than 1000 m)");
            }
            std::int64_t js = 0;
            if (!int_field(base + 3, 0, 2, js))
                return false;
            if (js != 0 && state != NUI_SKELETON_TRACKED)
                return set_error(base + 3, "joint states must be 0 unless the skeleton is tracked (tracking_state 2)");
            const auto ju = static_cast<std::size_t>(j);
            sk.positions[ju] = {xyz[0], xyz[1], xyz[2]};
            sk.states[ju] = static_cast<NUI_SKELETON_POSITION_TRACKING_STATE>(js);
        }
        return true;
    }

    bool parse_row(std::string_view line, const RowValues* quick) {
        if (!quick) {
            if (!(g_quick_rows && quick_row(line, row_)) && !field_values(line))
                return false;
            quick = &row_;
        }
        const std::int64_t sensor = quick->sensor, time = quick->time, state = quick->state;
        const RecordedSkeleton& sk = quick->skeleton;
        const std::int64_t slot = sk.skeleton;

        // Rows of one sensor with the same time form one frame.
        const int s = static_cast<int>(sensor);
        Open& o = open_[static_cast<std::size_t>(s - 1)];
        if (o.open && time < o.frame.time_ms)
            return set_error(2, "time_ms " + std::to_string(time) + " is earlier than the previous frame of sensor " +
                                    std::to_string(s) + " (" + std::to_string(o.frame.time_ms) + ")");
        if (!o.open || time > o.frame.time_ms) {
            if (o.open)
                sink_(std::move(o.frame), o.ordinal, o.place);
            o.frame.sensor = s;
            o.place = {offset_, line_};
            o.frame.time_ms = time;
            o.frame.skeletons.clear();
            o.ordinal = next_ordinal_++;
            o.open = true;
            o.empty_row = false;
        } else if (o.empty_row) {
            return set_error(4, "this frame already has a row with tracking_state 0 (nobody tracked)");
        }
        RecordedFrame* frame = &o.frame;
        if (state == NUI_SKELETON_NOT_TRACKED) {
            if (!frame->skeletons.empty())
                return set_error(4, "a row with tracking_state 0 must be the only row of its frame");
            o.empty_row = true;
            return true;
        }
        int tracked = state == NUI_SKELETON_TRACKED ? 1 : 0;
        for (const RecordedSkeleton& other : frame->skeletons) {
            if (other.skeleton == sk.skeleton)
                return set_error(3, "skeleton " + std::to_string(slot) + " appears twice in the frame at " +
                                        std::to_string(time) + " ms of sensor " + std::to_string(s));
            tracked += other.tracking_state == NUI_SKELETON_TRACKED;
        }
        if (tracked > NUI_SKELETON_MAX_TRACKED_COUNT)
            return set_error(4, "more than two fully tracked skeletons in one frame");
        frame->skeletons.push_back(sk);
        return true;
    }

    std::string file_;
    Sink sink_;
    int line_ = 0;
    std::uintmax_t offset_ = 0;
    bool header_seen_ = false;
    platform::FileError error_;
    std::vector<std::string_view> fields_;
    RowValues row_;
    std::array<Open, 4> open_{};  // by sensor - 1
    std::size_t next_ordinal_ = 0;
};

}  // namespace

void set_quick_rows_for_testing(bool on) { g_quick_rows = on; }

const std::vector<std::string>& recording_header() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n = {"sensor", "time_ms", "skeleton", "tracking_state", "quality_flags"};
        for (int j = 0; j < NUI_SKELETON_POSITION_COUNT; ++j)
            for (const char* axis : {"_x", "_y", "_z", "_state"})
                n.push_back("j" + std::to_string(j) + axis);
        return n;
    }();
    return names;
}

std::string recording_preamble() {
    std::string out(kRecordingMagic);
    out += '\n';
    const auto& names = recording_header();
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            out += ',';
        out += names[i];
    }
    out += '\n';
    return out;
}

void append_rows(std::string& out, const RecordedFrame& f) {
    auto row = [&](const RecordedSkeleton& sk) {
        out += std::to_string(f.sensor) + ',' + std::to_string(f.time_ms) + ',' + std::to_string(sk.skeleton) + ',' +
               std::to_string(static_cast<int>(sk.tracking_state)) + ',' + std::to_string(sk.quality_flags);
        for (std::size_t j = 0; j < sk.positions.size(); ++j) {
            for (float v : {sk.positions[j].x, sk.positions[j].y, sk.positions[j].z}) {
                out += ',';
                append_float(out, v);
            }
            out += ',';
            out += std::to_string(static_cast<int>(sk.states[j]));
        }
        out += '\n';
    };
    if (f.skeletons.empty()) {
        RecordedSkeleton none;
        none.tracking_state = NUI_SKELETON_NOT_TRACKED;
        row(none);
    }
    for (const RecordedSkeleton& sk : f.skeletons)
        row(sk);
}

std::string write_recording(const Recording& recording) {
    std::string out = recording_preamble();
    for (const RecordedFrame& f : recording.frames)
        append_rows(out, f);
    return out;
}

bool save_recording(const std::string& path, const Recording& recording, std::string& error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        error = path + ": cannot create the file";
        return false;
    }
    out << write_recording(recording);
    out.close();
    if (!out) {
        error = path + ": cannot write the file";
        return false;
    }
    return true;
}

platform::Parsed<Recording> parse_recording(std::string_view text, const std::string& file_name) {
    Recording recording;
    // Frames complete out of file order when sensors interleave; each takes
    // the place where it began.
    Reader reader(file_name, [&](RecordedFrame&& frame, std::size_t ordinal, const FramePlace&) {
        if (recording.frames.size() <= ordinal)
            recording.frames.resize(ordinal + 1);
        recording.frames[ordinal] = std::move(frame);
    });
    platform::LineReader lines(text);
    std::string_view line;
    while (lines.next(line))
        if (!reader.line(line))
            return platform::Parsed<Recording>::fail(reader.error());
    if (!reader.finish())
        return platform::Parsed<Recording>::fail(reader.error());
    return platform::Parsed<Recording>::ok(std::move(recording));
}

namespace {

// Frames handed from the reading thread to the caller's in batches, with a
// fixed number of batches in flight, so memory stays flat and the two threads
// meet only once a batch.
class FrameQueue {
public:
    struct Batch {
        std::vector<RecordedFrame> frames;  // the first count are this batch's
        std::size_t count = 0;
        std::optional<std::uintmax_t> done;  // bytes read when the batch was handed on
    };

    FrameQueue() {
        for (Batch& b : batches_)
            free_.push_back(&b);
    }

    // The reading side; false once the caller has stopped taking batches.
    bool add(const RecordedFrame& frame) {
        if (!fill_ && !(fill_ = take_free()))
            return false;
        if (fill_->count < fill_->frames.size())
            fill_->frames[fill_->count] = frame;  // keeps the vectors' capacity
        else
            fill_->frames.push_back(frame);
        if (++fill_->count == kBatchFrames)
            hand_on();
        return true;
    }
    bool chunk_read(std::uintmax_t done) {
        if (!fill_ && !(fill_ = take_free()))
            return false;
        fill_->done = done;
        hand_on();
        return true;
    }
    void close() {
        if (fill_ && fill_->count > 0)
            hand_on();
        const std::lock_guard lock(mutex_);
        closed_ = true;
        changed_.notify_all();
    }
    bool cancelled() {
        const std::lock_guard lock(mutex_);
        return cancelled_;
    }

    // The caller's side: the next batch, or null once the reader closed and
    // every batch was taken.
    Batch* next() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !ready_.empty() || closed_; });
        if (ready_.empty())
            return nullptr;
        Batch* b = ready_.front();
        ready_.pop_front();
        return b;
    }
    void recycle(Batch* b) {
        b->count = 0;
        b->done.reset();
        const std::lock_guard lock(mutex_);
        free_.push_back(b);
        changed_.notify_all();
    }
    void cancel() {
        const std::lock_guard lock(mutex_);
        cancelled_ = true;
        changed_.notify_all();
    }

private:
    static constexpr std::size_t kBatchFrames = 256;

    Batch* take_free() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !free_.empty() || cancelled_; });
        if (cancelled_)
            return nullptr;
        Batch* b = free_.front();
        free_.pop_front();
        return b;
    }
    void hand_on() {
        const std::lock_guard lock(mutex_);
        ready_.push_back(fill_);
        fill_ = nullptr;
        changed_.notify_all();
    }

    std::array<Batch, 4> batches_;
    Batch* fill_ = nullptr;  // the reader's own until handed on
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Batch*> ready_, free_;
    bool closed_ = false, cancelled_ = false;
};

// A recording's chunks on their way to a reader: parsing threads split each
// chunk's whole lines and read their rows ahead with quick_row; the lines then
// reach the reader in file order on the thread that reads the chunks. A fixed
// number of chunks is in flight, so memory stays flat.
class ChunkFeeder {
public:
    // chunk_read hears the bytes read once the lines read with them reached
    // the reader, and stops the feed when it returns false.
    // parsers: at least one.
    ChunkFeeder(Reader& reader, std::function<bool(std::uintmax_t)> chunk_read, int parsers)
        : reader_(reader), chunk_read_(std::move(chunk_read)) {
        assert(parsers >= 1);
        for (Chunk& c : chunks_) {
            c.data.resize(kMaxLineBytes + kStreamChunk);
            free_.push_back(&c);
        }
        for (int i = 0; i < parsers; ++i)
            parsers_.emplace_back([this] { parse_chunks(); });
    }
    ~ChunkFeeder() {
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        work_.notify_all();
        for (std::thread& t : parsers_)
            t.join();
    }
    ChunkFeeder(const ChunkFeeder&) = delete;
    ChunkFeeder& operator=(const ChunkFeeder&) = delete;

    // Reads the next chunk of in after carry (the start of a line that the
    // previous chunk ended in) and hands on its whole lines; carry becomes the
    // rest. False at the end of in, or once the feed stopped (stopped() says).
    bool read(std::ifstream& in, std::string& carry) {
        if (stopped_ || (free_.empty() && !feed_oldest()))
            return false;
        Chunk* c = free_.front();
        std::memcpy(c->data.data(), carry.data(), carry.size());
        in.read(c->data.data() + carry.size(), static_cast<std::streamsize>(kStreamChunk));
        const auto got = static_cast<std::size_t>(in.gcount());
        if (got == 0)
            return false;
        done_ += got;
        const std::size_t size = carry.size() + got;
        const std::string_view bytes(c->data.data(), size);
        const std::size_t last = bytes.rfind('\n');
        if (last == std::string_view::npos) {
            carry.assign(bytes);
        } else {
            carry.assign(bytes.substr(last + 1));
            free_.pop_front();
            c->whole = last + 1;
            c->done = done_;
            submit(c);
        }
        return carry.size() <= kMaxLineBytes;
    }
    // Every line handed on so far through the reader.
    bool drain() {
        if (stopped_)
            return false;
        while (!in_flight_.empty())
            if (!feed_oldest())
                return false;
        return true;
    }
    // The bytes read so far, when no line has told of them yet.
    bool report_done() { return done_ <= reported_ || report(done_); }
    // Why the feed stopped: the reader refused a line or the caller stopped
    // (ok), or a line was too long.
    platform::Status stopped(const std::string& path) const {
        if (refused_)
            return platform::Status::fail(reader_.error());
        if (too_long_)
            return platform::Status::fail(platform::FileError{
                path, reader_.line_number() + 1, 0,
                "the line is longer than " + std::to_string(kMaxLineBytes) + " bytes: not a recording"});
        return platform::Status::ok();
    }
    void too_long() { too_long_ = true; }

private:
    struct Chunk {
        std::vector<char> data;
        std::size_t whole = 0;  // the whole lines: data up to the last line end
        std::uintmax_t done = 0;
        // Filled by a parser: the rows quick_row read, by where their line
        // starts in data. A row takes at least 169 bytes, so a chunk holds a
        // few thousand whatever its lines.
        struct Row {
            std::size_t start = 0;
            RowValues values;
        };
        std::vector<Row> rows;
        std::size_t row_count = 0;
        bool parsed = false;
    };

    // The next line of rest (whole lines) without its line end, and rest moves
    // past it; false when the line is longer than any row can be.
    static bool next_line(std::string_view& rest, std::string_view& line) {
        const std::size_t eol = rest.find('\n');
        line = rest.substr(0, eol);
        if (line.size() > kMaxLineBytes)
            return false;
        rest.remove_prefix(std::min(eol + 1, rest.size()));
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        return true;
    }

    static void parse(Chunk& c) {
        c.row_count = 0;
        std::string_view rest(c.data.data(), c.whole);
        std::string_view line;
        while (g_quick_rows && !rest.empty()) {
            const std::size_t start = static_cast<std::size_t>(rest.data() - c.data.data());
            if (!next_line(rest, line))
                break;
            if (c.rows.size() == c.row_count)
                c.rows.emplace_back();
            Chunk::Row& row = c.rows[c.row_count];
            if (quick_row(line, row.values)) {
                row.start = start;
                ++c.row_count;
            }
        }
    }

    void submit(Chunk* c) {
        in_flight_.push_back(c);
        const std::lock_guard lock(mutex_);
        to_parse_.push_back(c);
        work_.notify_one();
    }
    bool report(std::uintmax_t done) {
        reported_ = done;
        return chunk_read_(done);
    }
    // False, and the feed stops for good, when the reader refuses a line, a
    // line is too long or the caller stops.
    bool feed_oldest() {
        Chunk* c = in_flight_.front();
        in_flight_.pop_front();
        {
            std::unique_lock lock(mutex_);
            parsed_.wait(lock, [&] { return c->parsed; });
        }
        std::string_view rest(c->data.data(), c->whole);
        std::string_view line;
        std::size_t next_row = 0;
        while (!rest.empty()) {
            const std::size_t start = static_cast<std::size_t>(rest.data() - c->data.data());
            if (!next_line(rest, line)) {
                too_long_ = stopped_ = true;
                return false;
            }
            const RowValues* quick = nullptr;
            if (next_row < c->row_count && c->rows[next_row].start == start)
                quick = &c->rows[next_row++].values;
            if (!reader_.line(line, quick)) {
                refused_ = stopped_ = true;
                return false;
            }
        }
        c->parsed = false;
        free_.push_back(c);
        if (c->done > reported_ && !report(c->done)) {
            stopped_ = true;
            return false;
        }
        return true;
    }
    void parse_chunks() {
        while (true) {
            Chunk* c = nullptr;
            {
                std::unique_lock lock(mutex_);
                work_.wait(lock, [&] { return stop_ || !to_parse_.empty(); });
                if (stop_)
                    return;
                c = to_parse_.front();
                to_parse_.pop_front();
            }
            parse(*c);
            {
                const std::lock_guard lock(mutex_);
                c->parsed = true;
            }
            parsed_.notify_all();
        }
    }

    Reader& reader_;
    std::function<bool(std::uintmax_t)> chunk_read_;
    std::array<Chunk, 6> chunks_;
    // The reading thread's own: chunks free, and handed on in file order.
    std::deque<Chunk*> free_, in_flight_;
    std::uintmax_t done_ = 0, reported_ = 0;
    bool refused_ = false, too_long_ = false, stopped_ = false;
    // Shared with the parsing threads.
    std::mutex mutex_;
    std::condition_variable work_, parsed_;
    std::deque<Chunk*> to_parse_;
    bool stop_ = false;
    std::vector<std::thread> parsers_;
};

// Reads the lines of in through reader, with parsers threads reading rows
// ahead; chunk_read hears the bytes read as the lines reach the reader and
// stops the read when it returns false.
platform::Status read_lines(std::ifstream& in, const std::string& path, Reader& reader,
                            const std::function<bool(std::uintmax_t)>& chunk_read, int parsers) {
    ChunkFeeder feeder(reader, chunk_read, parsers);
    std::string carry;  // the start of a line that continues in the next chunk
    carry.reserve(kMaxLineBytes + kStreamChunk);
    while (in && feeder.read(in, carry)) {}
    if (!feeder.drain())
        return feeder.stopped(path);
    if (carry.size() > kMaxLineBytes) {
        feeder.too_long();
        return feeder.stopped(path);
    }
    if (in.bad())
        return platform::Status::fail(platform::FileError{path, 0, 0, "cannot read the recording"});
    if (!carry.empty()) {
        std::string_view line = carry;
        if (line.back() == '\r')
            line.remove_suffix(1);
        if (!reader.line(line))
            return platform::Status::fail(reader.error());
    }
    if (!feeder.report_done())
        return platform::Status::ok();
    if (!reader.finish())
        return platform::Status::fail(reader.error());
    return platform::Status::ok();
}

}  // namespace

platform::Status stream_recording(const std::string& path, const FrameHandler& on_frame, const Progress& progress) {
    if (platform::Status st = platform::check_input_file(path, "recording", kMaxRecordingBytes); !st)
        return st;
    std::error_code ec;
    const std::uintmax_t total = std::filesystem::file_size(path, ec);
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return platform::Status::fail(platform::FileError{path, 0, 0, "cannot open the recording"});

    // Reading and parsing run on a thread of their own while the caller's
    // thread takes the frames, so that the two overlap.
    FrameQueue queue;
    platform::Status status = platform::Status::ok();
    std::exception_ptr failure;
    std::thread reading([&] {
        try {
            Reader reader(path, [&](RecordedFrame&& frame, std::size_t, const FramePlace&) { queue.add(frame); });
            const int parsers = std::thread::hardware_concurrency() >= 4 ? 2 : 1;
            status = read_lines(
                in, path, reader, [&](std::uintmax_t done) { return queue.chunk_read(done); }, parsers);
        } catch (...) {
            failure = std::current_exception();
        }
        queue.close();
    });
    {
        // Whatever on_frame does, the reading thread is stopped and joined.
        struct Join {
            FrameQueue& queue;
            std::thread& thread;
            ~Join() {
                queue.cancel();
                thread.join();
            }
        } join{queue, reading};
        while (FrameQueue::Batch* b = queue.next()) {
            for (std::size_t i = 0; i < b->count; ++i)
                on_frame(b->frames[i]);
            if (progress && b->done)
                progress(*b->done, total);
            queue.recycle(b);
        }
    }
    if (failure)
        std::rethrow_exception(failure);
    return status;
}

namespace {

// An open recording; its readers share it and read it with pread.
struct OpenFile {
    std::string path;
    int fd = -1;
    OpenFile(std::string p, int f) : path(std::move(p)), fd(f) {}
    ~OpenFile() { ::close(fd); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
};

// The lines of a file from any offset on, through a buffer of fixed size.
class FileLines {
public:
    enum class Got { line, end, too_long, failed };

    explicit FileLines(std::shared_ptr<const OpenFile> file)
        : file_(std::move(file)), buffer_(kMaxLineBytes + kReadBlock) {}

    void seek(std::uintmax_t offset) {
        start_ = offset;
        begin_ = end_ = 0;
        eof_ = false;
    }
    // The next line without its line end, and the offset where it begins.
    Got next(std::string_view& line, std::uintmax_t& offset) {
        while (true) {
            const char* data = buffer_.data();
            const void* eol = std::memchr(data + begin_, '\n', end_ - begin_);
            if (eol != nullptr || (eof_ && begin_ < end_)) {
                const std::size_t stop = eol ? static_cast<std::size_t>(static_cast<const char*>(eol) - data) : end_;
                line = std::string_view(data + begin_, stop - begin_);
                offset = start_ + begin_;
                begin_ = eol ? stop + 1 : end_;
                if (line.size() > kMaxLineBytes)
                    return Got::too_long;
                if (!line.empty() && line.back() == '\r')
                    line.remove_suffix(1);
                return Got::line;
            }
            if (eof_)
                return Got::end;
            if (end_ - begin_ > kMaxLineBytes)
                return Got::too_long;
            std::memmove(buffer_.data(), data + begin_, end_ - begin_);
            start_ += begin_;
            end_ -= begin_;
            begin_ = 0;
            const ::ssize_t got =
                ::pread(file_->fd, buffer_.data() + end_, buffer_.size() - end_, static_cast<::off_t>(start_ + end_));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return Got::failed;
            eof_ = got == 0;
            end_ += static_cast<std::size_t>(got);
        }
    }

private:
    static constexpr std::size_t kReadBlock = 1 << 16;

    std::shared_ptr<const OpenFile> file_;
    std::vector<char> buffer_;
    std::uintmax_t start_ = 0;  // the file offset of buffer_[0]
    std::size_t begin_ = 0, end_ = 0;
    bool eof_ = false;
};

// A row of a sensor other than this one, seen from its first field alone; a
// line it cannot tell about goes to the reader, which drops the frame.
bool other_sensors_row(std::string_view line, int sensor) {
    std::size_t i = 0;
    int v = 0;
    for (; i < line.size() && i < 15 && line[i] >= '0' && line[i] <= '9'; ++i)
        v = v * 10 + (line[i] - '0');
    return i > 0 && i < line.size() && line[i] == ',' && v != sensor;
}

}  // namespace

struct FrameReader::Impl {
    std::shared_ptr<const OpenFile> file;
    std::optional<FileLines> lines;
    std::optional<Reader> reader;
    int sensor = 0;
    std::optional<RecordedFrame> ready;
    FramePlace ready_place;
    bool finished = true;
    std::optional<platform::FileError> error;

    // Reads lines until the reader hands on a frame or the read ends; false
    // at the end and on a fault (error says).
    bool read_line(const std::function<bool()>& stop) {
        while (!stop()) {
            std::string_view line;
            std::uintmax_t offset = 0;
            switch (lines->next(line, offset)) {
            case FileLines::Got::line:
                if (sensor != 0 && other_sensors_row(line, sensor)) {
                    reader->skip_line();
                    continue;
                }
                reader->set_offset(offset);
                if (!reader->line(line))
                    error = reader->error();
                break;
            case FileLines::Got::end:
                finished = true;
                if (!reader->finish())
                    error = reader->error();
                return !error;
            case FileLines::Got::too_long:
                error = platform::FileError{file->path, reader->line_number() + 1, 0,
                                            "the line is longer than " + std::to_string(kMaxLineBytes) +
                                                " bytes: not a recording"};
                break;
            case FileLines::Got::failed:
                error = platform::FileError{file->path, 0, 0, "cannot read the recording"};
                break;
            }
            if (error)
                return false;
        }
        return true;
    }
};

FrameReader::FrameReader() : impl_(std::make_unique<Impl>()) {}
FrameReader::~FrameReader() = default;
FrameReader::FrameReader(FrameReader&&) noexcept = default;
FrameReader& FrameReader::operator=(FrameReader&&) noexcept = default;

platform::Status FrameReader::open(const std::string& path) {
    if (platform::Status st = platform::check_input_file(path, "recording", kMaxRecordingBytes); !st)
        return st;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return platform::Status::fail(platform::FileError{path, 0, 0, "cannot open the recording"});
    impl_ = std::make_unique<Impl>();
    impl_->file = std::make_shared<const OpenFile>(path, fd);
    impl_->lines.emplace(impl_->file);
    return platform::Status::ok();
}

FrameReader FrameReader::another() const {
    FrameReader r;
    r.impl_->file = impl_->file;
    if (r.impl_->file)
        r.impl_->lines.emplace(r.impl_->file);
    return r;
}

platform::Status FrameReader::scan(const PlacedFrameHandler& on_frame) {
    Impl& d = *impl_;
    if (!d.file)
        return platform::Status::fail("the recording is not open");
    d.lines->seek(0);
    d.reader.emplace(d.file->path,
                     [&](RecordedFrame&& frame, std::size_t, const FramePlace& place) { on_frame(frame, place); });
    d.sensor = 0;
    d.finished = false;
    d.error.reset();
    d.ready.reset();
    d.read_line([&] { return d.finished; });
    // The reader's sink refers to on_frame: it goes with this call.
    d.reader.reset();
    d.finished = true;
    if (d.error)
        return platform::Status::fail(*d.error);
    return platform::Status::ok();
}

void FrameReader::seek(const FramePlace& place, int sensor) {
    Impl& d = *impl_;
    d.sensor = sensor;
    d.ready.reset();
    d.error.reset();
    d.finished = !d.file;
    if (!d.file)
        return;
    d.lines->seek(place.offset);
    d.reader.emplace(d.file->path, [&d](RecordedFrame&& frame, std::size_t, const FramePlace& at) {
        if (frame.sensor != d.sensor)
            return;
        d.ready = std::move(frame);
        d.ready_place = at;
    });
    d.reader->resume(place.line);
}

bool FrameReader::next(RecordedFrame& frame, FramePlace& place) {
    Impl& d = *impl_;
    if (!d.ready && !d.finished && !d.error)
        d.read_line([&] { return d.ready.has_value() || d.finished; });
    if (!d.ready)
        return false;
    frame = std::move(*d.ready);
    place = d.ready_place;
    d.ready.reset();
    return true;
}

const std::optional<platform::FileError>& FrameReader::error() const { return impl_->error; }

platform::Parsed<Recording> load_recording(const std::string& path) {
    return platform::parse_text_file<Recording>(
        path, "recording", kMaxRecordingBytes,
        [](std::string_view text, const std::string& file) { return parse_recording(text, file); });
}

RecordedFrame record_frame(int sensor, std::int64_t time_ms, const NUI_SKELETON_FRAME& frame) {
    RecordedFrame f{sensor, time_ms, {}};
    for (int i = 0; i < NUI_SKELETON_COUNT; ++i) {
        const NUI_SKELETON_DATA& d = frame.SkeletonData[static_cast<std::size_t>(i)];
        if (d.eTrackingState == NUI_SKELETON_NOT_TRACKED)
            continue;
        RecordedSkeleton sk;
        sk.skeleton = i;
        sk.tracking_state = d.eTrackingState;
        sk.quality_flags = d.dwQualityFlags & 15u;
        if (d.eTrackingState == NUI_SKELETON_POSITION_ONLY) {
            sk.positions[0] = {d.Position.x, d.Position.y, d.Position.z};
        } else {
            for (std::size_t j = 0; j < sk.positions.size(); ++j) {
                const Vector4& p = d.SkeletonPositions[j];
                sk.positions[j] = {p.x, p.y, p.z};
                sk.states[j] = d.eSkeletonPositionTrackingState[j];
            }
        }
        f.skeletons.push_back(sk);
    }
    return f;
}

void replay_frame(const RecordedFrame& recorded, NUI_SKELETON_FRAME& frame) {
    for (NUI_SKELETON_DATA& d : frame.SkeletonData)
        d = NUI_SKELETON_DATA{};
    for (const RecordedSkeleton& sk : recorded.skeletons) {
        NUI_SKELETON_DATA& d = frame.SkeletonData[static_cast<std::size_t>(sk.skeleton)];
        d.eTrackingState = sk.tracking_state;
        d.dwQualityFlags = sk.quality_flags;
        const RecordedPoint c = sk.positions[0];
        d.Position = {c.x, c.y, c.z, 1.0f};
        if (sk.tracking_state != NUI_SKELETON_TRACKED)
            continue;
        for (std::size_t j = 0; j < sk.positions.size(); ++j) {
            const RecordedPoint& p = sk.positions[j];
            d.SkeletonPositions[j] = {p.x, p.y, p.z, 1.0f};
            d.eSkeletonPositionTrackingState[j] = sk.states[j];
        }
    }
}

void SummaryBuilder::add(const RecordedFrame& f) {
    SensorSummary& s = by_sensor_[static_cast<std::size_t>(std::clamp(f.sensor, 1, 4) - 1)];
    if (s.frames == 0) {
        s.sensor = f.sensor;
        s.first_ms = f.time_ms;
    }
    ++s.frames;
    s.last_ms = f.time_ms;
    for (const RecordedSkeleton& sk : f.skeletons)
        if (sk.tracking_state == NUI_SKELETON_TRACKED) {
            ++s.frames_tracked;
            break;
        }
}

std::vector<SensorSummary> SummaryBuilder::result() const {
    std::vector<SensorSummary> out;
    for (const SensorSummary& s : by_sensor_)
        if (s.frames > 0)
            out.push_back(s);
    return out;
}

std::vector<SensorSummary> summarize(const Recording& recording) {
    SummaryBuilder b;
    for (const RecordedFrame& f : recording.frames)
        b.add(f);
    return b.result();
}

}  // namespace recording
