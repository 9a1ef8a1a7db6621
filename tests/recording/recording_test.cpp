/*
 * Checks the recording text format from both ends: simulated frames are written, read back and
 * compared, while hand-built rows pin down what is accepted and which line and column a refusal
 * names. Small helpers build the text, from a single edited field up to a whole file, and a
 * temporary file carries it to the readers that work from disk. The whole-text parse, the stream
 * and the seekable frame reader are held against each other, so a change in one alone shows up as
 * a differing frame or error. The later tests play recordings as a sensor source, from memory and
 * from the file, asking both for the same times in the same order so that their tracking ids can
 * be compared.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>

#include "recording/recording.h"
#include "runtimes/sim/worker/scenario_source.h"
#include "tests/sim/worker_test_util.h"

namespace sim {
namespace {

using namespace recording;

// Joins the column names with commas; h is empty only before the first name, so no comma leads the
// line.
std::string header_line() {
    std::string h;
    for (const std::string& n : recording_header())
        h += (h.empty() ? "" : ",") + n;
    return h;
}

// A row: the five leading fields, then every joint at (x, 1.0, 2.5) with the given state.
std::string row(const std::string& lead, int joint_state = 2) {
    // lead must hold exactly five fields without a trailing comma. Each joint then adds four, so
    // joint j starts at column 6 + 4j: j0_x is column 6 and j19_state is 6 + 76 + 3 = 85.
    std::string r = lead;
    for (int j = 0; j < NUI_SKELETON_POSITION_COUNT; ++j)
        r += ",0.1,1.0,2.5," + std::to_string(joint_state);
    return r;
}

std::string file(const std::vector<std::string>& rows) {
    std::string text = std::string(kRecordingMagic) + "\n" + header_line() + "\n";
    for (const std::string& r : rows)
        text += r + "\n";
    return text;
}

// Frames of sensor 1 every 100 ms from 0, with the end time itself left out: 3.0 seconds give 30
// frames, the last at 2900 ms.
Recording recorded_work_cycle(double seconds) {
    const WorldSim world(*builtin_scenario("work-cycle"));
    SensorRenderer renderer;
    SensorModel model(NoiseSettings{});
    Recording rec;
    NUI_SKELETON_FRAME frame;
    for (std::int64_t t = 0; t < static_cast<std::int64_t>(seconds * 1000); t += 100) {
        model.skeleton_frame(t, testing::front_sensor(), world.people_at(static_cast<double>(t) / 1000.0), renderer,
                             frame);
        rec.frames.push_back(record_frame(1, t, frame));
    }
    return rec;
}

TEST(Recording, HeaderHasEightyFiveColumns) {
    // Five leading columns plus 20 joints of four fields make 85. This is an ASSERT so that a
    // shorter header ends the test before index 84 is read.
    ASSERT_EQ(recording_header().size(), 85u);
    EXPECT_EQ(recording_header()[5], "j0_x");
    EXPECT_EQ(recording_header()[84], "j19_state");
}

TEST(Recording, WrittenAndReadBackIsIdentical) {
    Recording rec = recorded_work_cycle(3.0);
    // Its time 0 follows sensor 1's 2900 ms, which is allowed because times must not go back
    // within one sensor only.
    rec.frames.push_back({2, 0, {}});  // a second sensor's frame with nobody tracked
    RecordedSkeleton only;
    only.skeleton = 3;
    only.tracking_state = NUI_SKELETON_POSITION_ONLY;
    // Awkward values for a text round trip: many digits, and a number so small that it would
    // usually be printed with an exponent, which the reader refuses.
    only.positions[0] = {-0.123456789f, 1e-7f, 3.5f};
    rec.frames.push_back({2, 33, {only}});
    const std::string text = write_recording(rec);
    const auto back = parse_recording(text);
    ASSERT_TRUE(back) << back.error.text();
    EXPECT_EQ(*back.value, rec);
    // Writing the parsed frames again must give the same bytes, so nothing is lost or reformatted
    // on the way through.
    EXPECT_EQ(write_recording(*back.value), text);
}

TEST(Recording, NumbersAreWrittenWithADecimalPoint) {
    Recording rec;
    RecordedSkeleton sk;
    sk.positions[0] = {1.0f, -2.0f, 0.0f};
    rec.frames.push_back({1, 0, {sk}});
    const std::string text = write_recording(rec);
    // The leading line end ties the match to the start of a row: sensor 1, time 0, skeleton 0,
    // tracked, no quality flags, then joint 0 with its state. Whole numbers still get ".0".
    EXPECT_NE(text.find("\n1,0,0,2,0,1.0,-2.0,0.0,0,"), std::string::npos) << text;
}

TEST(Recording, AFrameWithNobodyIsOneRowWithTrackingStateZero) {
    Recording rec;
    rec.frames.push_back({1, 66, {}});
    const std::string text = write_recording(rec);
    // The row keeps the frame's time although there is no skeleton to write; reading it back must
    // give a frame with an empty list, not a skeleton of zeros.
    EXPECT_NE(text.find("\n1,66,0,0,0,0.0,0.0,0.0,0,"), std::string::npos);
    const auto back = parse_recording(text);
    ASSERT_TRUE(back);
    ASSERT_EQ(back.value->frames.size(), 1u);
    EXPECT_TRUE(back.value->frames[0].skeletons.empty());
}

TEST(Recording, RowsOfOneSensorAtOneTimeFormOneFrame) {
    // Sensor 2's row stands between two rows of sensor 1 at time 0, yet does not close that frame,
    // so skeletons 0 and 4 end up together. The skeleton that is not fully tracked is given joint
    // states 0, as the reader demands.
    const auto r = parse_recording(file({row("1,0,0,2,0"), row("2,0,0,2,0"), row("1,0,4,1,0", 0), row("1,33,0,2,0")}));
    ASSERT_TRUE(r) << r.error.text();
    // Four rows make three frames, here in the order of their first rows: sensor 1 at 0, sensor 2
    // at 0, sensor 1 at 33.
    ASSERT_EQ(r.value->frames.size(), 3u);
    EXPECT_EQ(r.value->frames[0].skeletons.size(), 2u);
    EXPECT_EQ(r.value->frames[1].sensor, 2);
    EXPECT_EQ(r.value->frames[2].time_ms, 33);
}

// One refused text and where the fault must be reported. Lines and columns count from 1, and
// columns count fields, not characters.
struct BadRecording {
    std::string name;
    std::string text;
    // 0 when the fault belongs to the text as a whole, as with an empty one.
    int line;
    // 0 when the fault is about a whole line and not one field of it.
    int column;
    // A piece of the message, so the rest of the wording can change without touching the table.
    std::string message_part;
};

class RecordingReaderRefuses : public ::testing::TestWithParam<BadRecording> {};

// The file at path holds text; removed at the end of the test.
struct TextFile {
    std::string path;
    // The object's address goes into the name, so two files alive at the same time do not collide.
    // The temporary stream is closed at the end of its statement, so the text is complete on disk
    // once the constructor returns; binary mode keeps line ends as given.
    explicit TextFile(const std::string& text)
        : path(::testing::TempDir() + "rec-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)) + ".csv") {
        std::ofstream(path, std::ios::binary) << text;
    }
    // The result is ignored because a test may have renamed the file away already.
    ~TextFile() { std::remove(path.c_str()); }
};

// Runs each bad text through the whole-text parse, the stream and the frame reader, and expects
// the same line, column and message from all of them.
TEST_P(RecordingReaderRefuses, NamingLineAndColumn) {
    const BadRecording& c = GetParam();
    const auto r = parse_recording(c.text, "rec.csv");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error.line, c.line);
    EXPECT_EQ(r.error.column, c.column);
    EXPECT_NE(r.error.message.find(c.message_part), std::string::npos) << r.error.message;

    // Read as a stream, the file is refused with the same fault.
    const TextFile f(c.text);
    const platform::Status st = stream_recording(f.path, [](const RecordedFrame&) {});
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().line, c.line);
    EXPECT_EQ(st.error().column, c.column);
    // Only the messages are compared here, since text() also holds the file name and the parse was
    // given a different one.
    EXPECT_EQ(st.error().message, r.error.message);

    // So it is by the reader a replay uses.
    FrameReader reader;
    // Opening succeeds even for an empty or broken recording; the fault comes out of the scan.
    ASSERT_TRUE(reader.open(f.path));
    const platform::Status scanned = reader.scan([](const RecordedFrame&, const FramePlace&) {});
    ASSERT_FALSE(scanned);
    // Both readers were given the same path, so the full text, name and place included, must
    // match.
    EXPECT_EQ(scanned.error().text(), st.error().text());
}

// Replaces one field of a row; column counts from 1. For column 7 the loop steps over six commas,
// so start is the first character of j0_y. The column must exist: after the last comma find gives
// npos, and adding 1 wraps start to 0.
std::string replace_field(std::string r, int column, const std::string& value) {
    std::size_t start = 0;
    for (int i = 1; i < column; ++i)
        start = r.find(',', start) + 1;
    // The last column has no comma after it, so npos means replacing up to the end of the row.
    const std::size_t end = r.find(',', start);
    return r.replace(start, end == std::string::npos ? std::string::npos : end - start, value);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RecordingReaderRefuses,
    ::testing::Values(
        BadRecording{"Empty", "", 0, 0, "empty"},
        BadRecording{"WrongMagic", "# posturion skeleton recording 2\n", 1, 0, "first line"},
        BadRecording{"NoHeader", std::string(kRecordingMagic) + "\n# only comments\n", 3, 0, "header line is missing"},
        BadRecording{"HeaderNameWrong", std::string(kRecordingMagic) + "\nsensor,time,skeleton\n", 2, 2, "'time_ms'"},
        BadRecording{"HeaderShort", std::string(kRecordingMagic) + "\nsensor,time_ms\n", 2, 3, "85 columns"},
        BadRecording{"RowShort", file({"1,0,0,2,0,0.1"}), 3, 7, "85 columns"},
        BadRecording{"RowLong", file({row("1,0,0,2,0") + ",9"}), 3, 86, "85 columns"},
        BadRecording{"SensorZero", file({row("0,0,0,2,0")}), 3, 1, "sensor must be 1 to 4"},
        BadRecording{"SensorFive", file({row("5,0,0,2,0")}), 3, 1, "sensor must be 1 to 4"},
        BadRecording{"TimeNegative", file({row("1,-5,0,2,0")}), 3, 2, "whole number"},
        BadRecording{"TimeDecimal", file({row("1,1.5,0,2,0")}), 3, 2, "whole number"},
        BadRecording{"SkeletonSix", file({row("1,0,6,2,0")}), 3, 3, "skeleton must be 0 to 5"},
        BadRecording{"StateThree", file({row("1,0,0,3,0")}), 3, 4, "tracking_state must be 0 to 2"},
        BadRecording{"Quality16", file({row("1,0,0,2,16")}), 3, 5, "quality_flags must be 0 to 15"},
        BadRecording{"PositionText", file({replace_field(row("1,0,0,2,0"), 7, "abc")}), 3, 7, "j0_y"},
        BadRecording{"PositionComma", file({replace_field(row("1,0,0,2,0"), 6, "")}), 3, 6, "decimal number"},
        BadRecording{"PositionNan", file({replace_field(row("1,0,0,2,0"), 8, "nan")}), 3, 8, "decimal number"},
        BadRecording{"PositionExponent", file({replace_field(row("1,0,0,2,0"), 10, "1e3")}), 3, 10, "decimal number"},
        BadRecording{"PositionHuge", file({replace_field(row("1,0,0,2,0"), 6, "5000.0")}), 3, 6, "out of range"},
        BadRecording{"JointStateThree", file({replace_field(row("1,0,0,2,0"), 85, "3")}), 3, 85, "j19_state"},
        BadRecording{"JointStateOnUntracked", file({row("1,0,0,1,0", 2)}), 3, 9, "joint states must be 0"},
        BadRecording{"TimeGoesBack", file({row("1,100,0,2,0"), row("2,0,0,2,0"), row("1,50,0,2,0")}), 5, 2,
                     "earlier than"},
        BadRecording{"SkeletonTwice", file({row("1,0,1,2,0"), row("1,0,1,2,0")}), 4, 3, "appears twice"},
        BadRecording{"ThreeTracked", file({row("1,0,0,2,0"), row("1,0,1,2,0"), row("1,0,2,2,0")}), 5, 4,
                     "more than two"},
        BadRecording{"EmptyRowWithOthers", file({row("1,0,0,2,0"), row("1,0,1,0,0", 0)}), 4, 4, "only row"},
        BadRecording{"RowAfterEmptyRow", file({row("1,0,0,0,0", 0), row("1,0,1,2,0")}), 4, 4, "already has"},
        BadRecording{"SensorPlus", file({row("+1,0,0,2,0")}), 3, 1, "whole number"},
        BadRecording{"TimeSixteenDigits", file({row("1,1000000000000000,0,2,0")}), 3, 2, "whole number"},
        BadRecording{"TimeTooLate", file({row("1,1000000000000,0,2,0")}), 3, 2, "0 to 999999999999"},
        BadRecording{"PositionPointOnly", file({replace_field(row("1,0,0,2,0"), 6, "1.")}), 3, 6, "decimal number"},
        BadRecording{"PositionMinusOnly", file({replace_field(row("1,0,0,2,0"), 8, "-")}), 3, 8, "decimal number"},
        BadRecording{"PositionJustPast", file({replace_field(row("1,0,0,2,0"), 83, "-1000.0001")}), 3, 83,
                     "out of range"},
        BadRecording{"PositionSpace", file({replace_field(row("1,0,0,2,0"), 7, "0.5 ")}), 3, 7, "decimal number"},
        BadRecording{"TrailingComma", file({row("1,0,0,2,0") + ","}), 3, 86, "85 columns"}),
    [](const ::testing::TestParamInfo<BadRecording>& param) { return param.param.name; });

// Rows read in one pass give what reading them field by field gives: the same
// frames, or the same fault at the same place, on rows with one byte changed,
// removed or added anywhere.
TEST(RecordingReader, OnePassAndFieldByFieldAgreeOnEveryEditedRow) {
    // Three frames, at 0, 100 and 200 ms, keep the text short, so that the edits land densely in
    // it.
    const Recording rec = recorded_work_cycle(0.3);
    // The added rows sit on the limits: quality flags 15, skeleton 5 and a position of -1000.0. A
    // changed digit there easily crosses a limit. Their times 400 and 500 follow the recorded
    // frames.
    const std::string valid =
        write_recording(rec) + row("1,400,0,1,15", 0) + "\n" + replace_field(row("1,500,5,2,0"), 6, "-1000.0") + "\n";
    // The search starts just past the magic's line end and so finds the header's; one further is
    // the first row. Edits stay behind this offset and leave the first two lines whole.
    const std::size_t body = valid.find('\n', kRecordingMagic.size() + 1) + 1;
    // Parses the same text field by field and then in one pass, returned as {quick, fields}. The
    // switch outlives the call, so it is turned on again before the second parse and stays on
    // afterwards.
    auto both = [](const std::string& text) {
        set_quick_rows_for_testing(false);
        auto fields = parse_recording(text, "rec.csv");
        set_quick_rows_for_testing(true);
        return std::pair{parse_recording(text, "rec.csv"), std::move(fields)};
    };
    {
        // The unedited text must be accepted both ways first; otherwise the edited texts could
        // agree merely by all being refused.
        const auto [quick, fields] = both(valid);
        ASSERT_TRUE(quick) << quick.error.text();
        ASSERT_TRUE(fields);
        EXPECT_EQ(*quick.value, *fields.value);
    }
    // Characters that numbers and rows are made of, and some that break them: an exponent, a sign,
    // a space, a carriage return, a comment mark. There is no line end among them, but an edit can
    // still remove one and join two rows.
    const std::string bytes = "0123456789,.-+e \r#x";
    // A fixed start value makes every run try the same edits, so a failure can be repeated.
    std::uint64_t state = 7;
    auto next = [&] {
        // Linear congruential step; the unsigned product wraps at 64 bits on purpose. The shift
        // keeps the top 31 bits, because the low bits of such a generator repeat after short
        // periods.
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::size_t>(state >> 33);
    };
    int refused = 0;
    for (int k = 0; k < 6000; ++k) {
        std::string text = valid;
        const std::size_t at = body + next() % (text.size() - body);
        const char c = bytes[next() % bytes.size()];
        // Changing, removing and adding a byte take turns, 2000 times each.
        switch (k % 3) {
        case 0: text[at] = c; break;
        case 1: text.erase(at, 1); break;
        default: text.insert(at, 1, c); break;
        }
        const auto [quick, fields] = both(text);
        // On a mismatch, prints about 40 characters around the edit.
        ASSERT_EQ(static_cast<bool>(quick), static_cast<bool>(fields)) << text.substr(at > 20 ? at - 20 : 0, 40);
        if (quick) {
            EXPECT_EQ(*quick.value, *fields.value);
        } else {
            ++refused;
            // The full error text is compared, so the place must agree as well as the message.
            EXPECT_EQ(quick.error.text(), fields.error.text());
        }
    }
    // Most edits break the row, but not all: both outcomes were compared.
    EXPECT_GT(refused, 1000);
    EXPECT_LT(refused, 6000);
}

// Two sensors' frames interleaved, more than one read chunk long: the stream
// hands on each sensor's frames in order, the same as the whole-file reader.
TEST(RecordingStream, HandsOnTheFramesOfTheWholeFileReader) {
    // 1500 frames of sensor 1, to which every third is added again as sensor 2. At equal times the
    // stable sort keeps sensor 1's frame ahead, since sensor 2's were appended behind it.
    Recording rec = recorded_work_cycle(150.0);
    // Taken before the loop, which makes the vector longer while it runs.
    const std::size_t n = rec.frames.size();
    for (std::size_t i = 0; i < n; i += 3) {
        RecordedFrame other = rec.frames[i];
        other.sensor = 2;
        rec.frames.push_back(other);
    }
    // Sensor 2's frames between sensor 1's, in time order.
    std::stable_sort(rec.frames.begin(), rec.frames.end(),
                     [](const RecordedFrame& a, const RecordedFrame& b) { return a.time_ms < b.time_ms; });
    const std::string text = write_recording(rec);
    // Guards the test itself: a text within one chunk would not show frames carried across a chunk
    // border.
    ASSERT_GT(text.size(), kStreamChunk + 1000);
    const TextFile f(text);

    std::vector<RecordedFrame> streamed;
    std::uintmax_t last_done = 0, calls = 0;
    const platform::Status st = stream_recording(
        f.path, [&](const RecordedFrame& frame) { streamed.push_back(frame); },
        [&](std::uintmax_t done, std::uintmax_t total) {
            // Progress must rise with each call, against a total that stays the file's size, and
            // must end exactly at that total.
            EXPECT_GT(done, last_done);
            EXPECT_EQ(total, text.size());
            last_done = done;
            ++calls;
        });
    ASSERT_TRUE(st) << st.error().text();
    EXPECT_EQ(last_done, text.size());
    EXPECT_GE(calls, 2u);
    const auto whole = parse_recording(text);
    ASSERT_TRUE(whole);
    // Compared one sensor at a time, because the order between sensors is not part of what the
    // stream promises.
    for (int sensor : {1, 2}) {
        std::vector<RecordedFrame> a, b;
        for (const RecordedFrame& fr : streamed)
            if (fr.sensor == sensor)
                a.push_back(fr);
        for (const RecordedFrame& fr : whole.value->frames)
            if (fr.sensor == sensor)
                b.push_back(fr);
        EXPECT_EQ(a, b) << "sensor " << sensor;
        EXPECT_FALSE(a.empty());
    }
    // Equal totals rule out extra frames under some other sensor number.
    EXPECT_EQ(streamed.size(), whole.value->frames.size());
}

// A handler that throws part way through a file far longer than the frames in
// flight stops the read, and the caller gets its exception.
TEST(RecordingStream, AHandlerThatThrowsStopsTheReadAndTheCallerGetsItsException) {
    // 6000 frames, so the stop at the 1500th comes with most of the file unread.
    const TextFile f(write_recording(recorded_work_cycle(600.0)));
    int seen = 0;
    auto read = [&] {
        return stream_recording(f.path, [&](const RecordedFrame& frame) {
            // The 1500th frame has index 1499 and so time 149900, which is the number expected in
            // the exception's text.
            if (++seen == 1500)
                throw std::runtime_error("stop at " + std::to_string(frame.time_ms));
        });
    };
    try {
        (void)read();
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "stop at 149900");
    }
    // The handler must not be called again after it has thrown, even for frames already read
    // ahead.
    EXPECT_EQ(seen, 1500);
}

// A fault far into a long file, past many batches of lines read ahead: the
// stream names it as the whole-file reader does, after handing on every frame
// that completed before it.
TEST(RecordingStream, AFaultFarIntoALongFileIsNamedAfterTheFramesBeforeIt) {
    std::string text = write_recording(recorded_work_cycle(600.0));
    std::size_t at = 0;
    for (int i = 0; i < 5002; ++i)
        at = text.find('\n', at) + 1;
    // Parsing only the text before the fault gives the number of frames to expect without assuming
    // how many rows a frame has.
    const auto before = parse_recording(text.substr(0, at));
    ASSERT_TRUE(before);
    text.insert(at, row("1,1,0,2,0") + "\n");  // earlier than the frame before it
    const auto whole = parse_recording(text, "rec.csv");
    ASSERT_FALSE(whole);
    ASSERT_EQ(whole.error.line, 5003);
    const TextFile f(text);
    std::int64_t frames = 0, last_ms = -1;
    const platform::Status st = stream_recording(f.path, [&](const RecordedFrame& frame) {
        // With one sensor, times must strictly rise, so a repeated or reordered batch would show
        // here.
        EXPECT_GT(frame.time_ms, last_ms);
        last_ms = frame.time_ms;
        ++frames;
    });
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().line, whole.error.line);
    EXPECT_EQ(st.error().message, whole.error.message);
    // The last frame before the fault was still open.
    EXPECT_EQ(frames, static_cast<std::int64_t>(before.value->frames.size()) - 1);
}

// A line too long for a row, whole in a chunk, at the end without a line end,
// or running across chunks after more than a chunk of rows, is named by its
// line after the rows before it were read.
TEST(RecordingStream, RefusesALineTooLongForARow) {
    // Exactly the longest line allowed; one more byte of any kind is too much.
    const std::string longest(kMaxLineBytes, '1');
    // Cuts off the magic and header lines, so that the rows can be put behind file({}) again.
    const std::string rows = write_recording(recorded_work_cycle(150.0)).substr(file({}).size());
    const int row_lines = static_cast<int>(std::count(rows.begin(), rows.end(), '\n'));
    ASSERT_GT(rows.size(), kStreamChunk);
    const struct {
        std::string text;
        int line;
    } cases[] = {
        {file({longest + "1"}), 3},
        {file({}) + longest + "1", 3},
        {file({}) + longest + "\r\n", 3},
        {file({}) + rows + longest + "22\n", 3 + row_lines},
        {file({}) + rows + std::string(3 * kStreamChunk, '1'), 3 + row_lines},
    };
    for (const auto& c : cases) {
        const TextFile f(c.text);
        int frames = 0;
        const platform::Status st = stream_recording(f.path, [&](const RecordedFrame&) { ++frames; });
        ASSERT_FALSE(st) << c.line;
        EXPECT_EQ(st.error().line, c.line);
        EXPECT_NE(st.error().message.find("longer than"), std::string::npos);
        // Frames are handed on exactly in the cases that have rows before the long line.
        EXPECT_EQ(frames > 0, c.line > 3);
        // The replay's reader holds no more of a line either.
        FrameReader reader;
        ASSERT_TRUE(reader.open(f.path));
        const platform::Status scanned = reader.scan([](const RecordedFrame&, const FramePlace&) {});
        ASSERT_FALSE(scanned) << c.line;
        EXPECT_EQ(scanned.error().text(), st.error().text());
    }
    // The longest line that is allowed is read (and refused as a row).
    const TextFile f(file({}) + longest + "\n");
    const platform::Status st = stream_recording(f.path, [](const RecordedFrame&) {});
    ASSERT_FALSE(st);
    // The line is still refused, being one long field, but not for its length: the limit itself is
    // allowed.
    EXPECT_EQ(st.error().message.find("longer than"), std::string::npos) << st.error().message;
}

TEST(RecordingStream, AMissingFileOrAFolderIsRefusedWithItsName) {
    // A folder is tried as well because on some systems it can be opened like a file and fails
    // only when read.
    for (const std::string& path : {std::string("/nonexistent/rec.csv"), ::testing::TempDir()}) {
        const platform::Status st = stream_recording(path, [](const RecordedFrame&) {});
        ASSERT_FALSE(st) << path;
        EXPECT_NE(st.error().text().find(path), std::string::npos) << st.error().text();
    }
}

TEST(Recording, CommentsAndWindowsLineEndsAreAccepted) {
    std::string text = file({row("1,0,0,2,0")});
    std::string crlf;
    for (char c : text) {
        // Puts a carriage return before every line end, so the magic and header lines are tested
        // with it too, not just the row.
        if (c == '\n')
            crlf += "\r";
        crlf += c;
    }
    crlf += "# the end\r\n";
    const auto r = parse_recording(crlf);
    ASSERT_TRUE(r) << r.error.text();
    // The closing comment line adds no frame.
    EXPECT_EQ(r.value->frames.size(), 1u);
}

TEST(Recording, SummaryCountsFramesDurationAndTrackedShare) {
    // The middle frame, at 100 ms, has nobody in it: it counts as a frame but not as a tracked
    // one, giving 3 and 2.
    const auto r = parse_recording(file({row("1,0,0,2,0"), row("1,100,0,0,0", 0), row("1,200,0,2,0")}));
    ASSERT_TRUE(r);
    const auto summary = summarize(*r.value);
    ASSERT_EQ(summary.size(), 1u);
    EXPECT_EQ(summary[0].frames, 3);
    EXPECT_EQ(summary[0].frames_tracked, 2);
    // The span runs from the first frame's time to the last one's, 0 to 200.
    EXPECT_EQ(summary[0].last_ms - summary[0].first_ms, 200);
}

TEST(ReplaySource, DeliversTheRecordedSkeletonsAtTheirTimesAndLoops) {
    const Recording rec = recorded_work_cycle(2.0);  // frames every 100 ms, 0..1900
    ReplaySource once(rec, false);
    ReplaySource looping(rec, true);
    // A time between two frames shows the earlier one: 450 gives the frame at 400.
    ASSERT_TRUE(once.frame_at(1, 450));
    EXPECT_EQ(once.frame_at(1, 450)->time_ms, 400);
    // Without looping, a time past the recording gives no frame, and neither does a sensor that is
    // not in it.
    EXPECT_FALSE(once.frame_at(1, 5000));
    EXPECT_FALSE(once.frame_at(2, 0));
    // The loop is 2000 ms long, the last frame at 1900 plus one 100 ms spacing, so 2450 falls on
    // 450 again.
    ASSERT_TRUE(looping.frame_at(1, 2000 + 450));
    EXPECT_EQ(looping.frame_at(1, 2000 + 450)->time_ms, 400);

    NUI_SKELETON_FRAME skeleton;
    std::vector<std::uint16_t> depth(640 * 480);
    SensorFrame frame;
    frame.skeleton = &skeleton;
    frame.depth = depth.data();
    // Bytes per row: 640 pixels of two bytes.
    frame.depth_pitch = 1280;
    // The frame only points at the skeleton and depth buffers above, which must stay alive through
    // the call that fills them.
    once.produce(450, testing::front_sensor(), frame);
    const NUI_SKELETON_DATA* d = testing::first_tracked(skeleton);
    ASSERT_NE(d, nullptr);
    const RecordedSkeleton& want = rec.frames[4].skeletons[0];
    EXPECT_EQ(d->SkeletonPositions[3].y, want.positions[3].y);
    // The recording has no column for a tracking id, so the source has to hand one out, and it
    // must not be 0.
    EXPECT_NE(d->dwTrackingID, 0u);
    // The body stands in the depth image where its joints are.
    float col = 0, row = 0;
    ASSERT_TRUE(project_to_depth_pixel(
        {d->SkeletonPositions[1].x, d->SkeletonPositions[1].y, d->SkeletonPositions[1].z}, col, row));
    // Rounds to the nearest pixel of the row-by-row image, 640 to a row.
    const std::uint16_t px =
        depth[static_cast<std::size_t>(std::lround(row)) * 640 + static_cast<std::size_t>(std::lround(col))];
    // The low three bits of a depth pixel are the player index, and the bits above them the
    // distance in millimetres. The index must not be 0, so the pixel belongs to a body and not to
    // the background.
    EXPECT_NE(px & 7, 0);
    EXPECT_NEAR(static_cast<float>(px >> 3) / 1000.0f, d->SkeletonPositions[1].z, 0.2f);
}

// Two sensors interleaved, longer than the replay's read buffer; slots empty
// now and then and a second slot comes and goes, so tracking ids are handed
// out again and again.
Recording two_sensor_recording() {
    Recording rec = recorded_work_cycle(150.0);  // sensor 1 every 100 ms, 0..149900
    const std::size_t n = rec.frames.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Empties sensor 1's frames 5, 16, 27 and so on. This comes before the copy below, so
        // sensor 2's copy of frame 27 is empty too.
        if (i % 11 == 5)
            rec.frames[i].skeletons.clear();
        if (i % 3 != 0)
            continue;
        RecordedFrame other = rec.frames[i];
        other.sensor = 2;
        // Sensor 2 runs 50 ms behind with frames 300 ms apart: the first is at 50, the last at
        // 149750. One more spacing gives a period of 150050, different from sensor 1's.
        other.time_ms += 50;
        if (i % 7 == 0)
            other.skeletons.clear();
        else if (i % 5 < 2 && !other.skeletons.empty()) {
            // Slot 5 appears with frame 6, is gone by frame 9 and is back at frame 15. The joint
            // states are cleared because the reader refuses any other value on a skeleton that is
            // not fully tracked.
            RecordedSkeleton by = other.skeletons.front();
            by.skeleton = 5;
            by.tracking_state = NUI_SKELETON_POSITION_ONLY;
            by.states = {};
            // A slot 5 already in the frame must go first, since a skeleton may appear only once
            // per frame; by is a copy and survives the removal.
            other.skeletons.erase(std::remove_if(other.skeletons.begin(), other.skeletons.end(),
                                                 [](const RecordedSkeleton& sk) { return sk.skeleton == 5; }),
                                  other.skeletons.end());
            // 5 is the highest slot, so adding it at the end keeps slots in rising order.
            other.skeletons.push_back(by);
        }
        rec.frames.push_back(other);
    }
    std::stable_sort(rec.frames.begin(), rec.frames.end(),
                     [](const RecordedFrame& a, const RecordedFrame& b) { return a.time_ms < b.time_ms; });
    return rec;
}

// The given sensor's frames in recording order, the list that a reader set to that sensor should
// give back.
std::vector<RecordedFrame> frames_of(const Recording& rec, int sensor) {
    std::vector<RecordedFrame> out;
    for (const RecordedFrame& f : rec.frames)
        if (f.sensor == sensor)
            out.push_back(f);
    return out;
}

TEST(FrameReader, ReadsASensorsFramesOnFromAnyPlaceTheScanHandedOn) {
    const Recording rec = two_sensor_recording();
    const TextFile f(write_recording(rec));
    FrameReader reader;
    ASSERT_TRUE(reader.open(f.path));
    // Per sensor, each scanned frame together with the place it can be read from again.
    std::map<int, std::vector<std::pair<RecordedFrame, FramePlace>>> scanned;
    const platform::Status st = reader.scan(
        [&](const RecordedFrame& frame, const FramePlace& at) { scanned[frame.sensor].emplace_back(frame, at); });
    ASSERT_TRUE(st) << st.error().text();
    ASSERT_EQ(scanned.size(), 2u);
    // A place is the byte offset and line number of the frame's first row; the first one lies
    // right behind the two opening lines.
    EXPECT_EQ(scanned[1].front().second, (FramePlace{file({}).size(), 3}));
    for (int sensor : {1, 2}) {
        const std::vector<RecordedFrame> want = frames_of(rec, sensor);
        const auto& got = scanned[sensor];
        ASSERT_EQ(got.size(), want.size());
        // Starts from every 97th frame and reads on to the end each time, so the starts are spread
        // over the file without trying each one.
        for (std::size_t i = 0; i < got.size(); i += 97) {
            // The place alone would not do: the reader must also know which sensor to follow, as
            // the other's rows are mixed in.
            reader.seek(got[i].second, sensor);
            std::size_t k = i;
            RecordedFrame frame;
            FramePlace at;
            while (reader.next(frame, at)) {
                // Stops before want is indexed past its end if the reader gives too many frames.
                ASSERT_LT(k, want.size());
                ASSERT_EQ(frame, want[k]) << "sensor " << sensor << " from frame " << i;
                ASSERT_EQ(at, got[k].second);
                ++k;
            }
            // next also returns false when it cannot go on, so the error tells a fault from the
            // end of the file.
            EXPECT_FALSE(reader.error());
            EXPECT_EQ(k, want.size());
        }
    }
}

// Forward in steps, back, far ahead, around the loop and past the end: the
// file read as it plays shows the same frames with the same tracking ids as
// the recording held whole.
TEST(ReplaySource, AFileReadAsItPlaysShowsWhatTheRecordingHeldWholeShows) {
    const Recording rec = two_sensor_recording();  // periods 150000 and 150050 ms
    const TextFile f(write_recording(rec));
    std::vector<std::int64_t> times;
    // Starts before the first frame, and steps finer than the frame spacing, so the same frame is
    // often asked for again.
    for (std::int64_t t = -40; t < 5000; t += 33)
        times.push_back(t);
    // Jumps to both sides of each period's end, then back, and several loops ahead; going back
    // makes the file's source return to rows it has already passed.
    for (std::int64_t t : {149999, 150000, 150049, 150050, 150100, 75000, 74990, 20, 0, 49, 50, 300055, 151234, 140000,
                           10, 149950, 450100, 1000000})
        times.push_back(t);
    for (bool loop : {false, true}) {
        // Both sources are new for each loop setting and get the same calls in the same order,
        // because the ids handed out depend on what was shown before.
        ReplaySource whole(rec, loop);
        platform::FileError error;
        const std::unique_ptr<ReplaySource> played = ReplaySource::open(f.path, loop, {}, error, 7);
        ASSERT_NE(played, nullptr) << error.text();
        for (std::int64_t t : times) {
            // Sensor 3 is not in the recording, so both must answer with no frame.
            for (int sensor : {1, 2, 3})
                ASSERT_EQ(played->frame_at(sensor, t), whole.frame_at(sensor, t))
                    << "sensor " << sensor << " at " << t << " ms, loop " << loop;
            // View index 0 is sensor 1 and index 1 is sensor 2.
            for (int index : {0, 1}) {
                SensorView view = testing::front_sensor();
                view.index = index;
                NUI_SKELETON_FRAME a, b;
                SensorFrame fa, fb;
                fa.skeleton = &a;
                fb.skeleton = &b;
                played->produce(t, view, fa);
                whole.produce(t, view, fb);
                // A recorded frame holds no tracking ids, so this compares the skeletons and the
                // loop below compares the ids.
                EXPECT_EQ(record_frame(1, t, a), record_frame(1, t, b)) << t;
                for (std::size_t i = 0; i < a.SkeletonData.size(); ++i)
                    ASSERT_EQ(a.SkeletonData[i].dwTrackingID, b.SkeletonData[i].dwTrackingID)
                        << "sensor " << index + 1 << " slot " << i << " at " << t << " ms, loop " << loop;
            }
        }
    }
}

// The file stays open while it plays: a file put in its place is not seen,
// and one changed in place so that it no longer reads leaves the sensor
// seeing nobody from then on.
TEST(ReplaySource, AFileChangedWhileItPlaysIsNotTakenForTheRecording) {
    const Recording rec = two_sensor_recording();
    const std::string text = write_recording(rec);
    std::string broken = text;
    // One character is swapped for another, so the length and all row offsets stay the same and
    // only the numbers stop being readable. The opening lines are spared.
    std::replace(broken.begin() + static_cast<std::ptrdiff_t>(file({}).size()), broken.end(), '.', ';');
    ReplaySource whole(rec, false);
    for (bool in_place : {false, true}) {
        const TextFile f(text);
        platform::FileError error;
        const std::unique_ptr<ReplaySource> played = ReplaySource::open(f.path, false, {}, error, 7);
        ASSERT_NE(played, nullptr) << error.text();
        // Shows that playing worked before the change, so the results below come from the change
        // alone.
        ASSERT_EQ(played->frame_at(1, 1000), whole.frame_at(1, 1000));
        if (in_place) {
            // Opening for both input and output overwrites the existing file without emptying it
            // first, so the source's open file sees the new bytes.
            std::ofstream(f.path, std::ios::binary | std::ios::in | std::ios::out) << broken;
        } else {
            const TextFile other(write_recording(recorded_work_cycle(3.0)));
            // The name now leads to another recording, while the file already open keeps its old
            // content. The destructor of f then removes the replacement, and that of other finds
            // nothing under its old name.
            ASSERT_EQ(std::rename(other.path.c_str(), f.path.c_str()), 0);
        }
        // First far ahead, into rows not read yet, then back before the 1000 ms already shown:
        // with the broken file neither gives a frame.
        for (std::int64_t t : {140000, 500, 2000}) {
            if (in_place)
                EXPECT_FALSE(played->frame_at(1, t)) << t;
            else
                EXPECT_EQ(played->frame_at(1, t), whole.frame_at(1, t)) << t;
        }
    }
}

TEST(WorkerSource, ARecordingThatDoesNotReadIsReportedWithItsLine) {
    const std::string path = ::testing::TempDir() + "bad_recording.csv";
    {
        // The inner block closes the file, so its text is on disk before the source opens it.
        std::ofstream out(path);
        // Sensor 9 is outside 1 to 4, a fault in the first field of the first row, hence ":3:1:"
        // after the path.
        out << file({row("9,0,0,2,0")});
    }
    WorkerConfig config;
    config.recording = path;
    std::string error;
    EXPECT_EQ(make_worker_source(config, error), nullptr);
    EXPECT_NE(error.find(path + ":3:1:"), std::string::npos) << error;
    // Reached even when a check above fails, since those are EXPECTs, so the file does not stay
    // behind.
    std::remove(path.c_str());
}

}  // namespace
}  // namespace sim
