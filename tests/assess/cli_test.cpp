/*
 * Runs the assessment on one small hand-made recording, mostly by calling run_assess() and in a
 * few tests by starting the built program. AssessProgram saves the recording in a fresh folder
 * before each test, and its run() returns the exit code and both output texts as an Outcome. The
 * tests compare these, and the files written, with values that follow from the recording.
 * CodesFile, BadInput and OutputFault derive from it and take tables of cases. The last two
 * compare the folder before and after the run, so their input files must be in place before the
 * first look.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <map>
#include <sstream>

#include "assess/assess_cli.h"
#include "platform/output_files.h"
#include "tests/assess/assess_test_util.h"

using namespace assess;
using assess_test::frame;
using assess_test::Posture;
using assess_test::read_text;
using assess_test::ScratchDir;

namespace {

// One second at 10 frames a second: standing straight until 500 ms, knees
// bent from 600 ms; the left knee is inferred at 800 ms and the right ankle
// not tracked at 1000 ms.
recording::Recording tiny_recording() {
    recording::Recording rec;
    // The end is included, which makes 11 frames. At five ticks a second the ticks fall on 200,
    // 400, 600, 800 and 1000 ms, so two observations see straight legs and three see bent ones.
    // Many expected figures below rest on this split.
    for (std::int64_t t = 0; t <= 1000; t += 100) {
        Posture p;
        if (t >= 600)
            p.knee_flexion = 60;
        recording::RecordedFrame f = frame(t, p);
        // 800 and 1000 ms are both tick times at the default frequency. That is why the summary
        // counts one inferred and one not tracked observation; on a frame between two ticks the
        // change could go unseen.
        if (t == 800)
            f.skeletons[0].states[NUI_SKELETON_POSITION_KNEE_LEFT] = NUI_SKELETON_POSITION_INFERRED;
        if (t == 1000)
            f.skeletons[0].states[NUI_SKELETON_POSITION_ANKLE_RIGHT] = NUI_SKELETON_POSITION_NOT_TRACKED;
        rec.frames.push_back(f);
    }
    return rec;
}

struct Outcome {
    // Holds -1 until run_assess() has returned a code.
    int code = -1;
    std::string out, err;
};

class AssessProgram : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed ASSERT in SetUp() keeps the test body from running, so no test goes on without
        // its folder or its recording.
        ASSERT_FALSE(dir_.path().empty());
        std::string error;
        ASSERT_TRUE(recording::save_recording(rec_, tiny_recording(), error)) << error;
        // The folder of the report project owas.rav. Tests that need a broken project, or one they
        // may put at risk, point this at a folder of their own before calling run().
        env_.program_dir = POSTURION_SHIPPED_PROJECT_DIR;
        // A fixed value instead of the clock's, so it is the same in each run.
        env_.print_datetime = 46000.5;
    }

    // Uses env_ as it stands at the call, so a test changes env_ first and then runs. Each call
    // has fresh streams, and the texts of two runs do not mix.
    Outcome run(std::vector<std::string> args) const {
        std::ostringstream out, err;
        Outcome r;
        r.code = run_assess(args, env_, out, err);
        r.out = out.str();
        r.err = err.str();
        return r;
    }

    // Must be declared before rec_, whose initialiser uses it: members are initialised in the
    // order of their declaration.
    ScratchDir dir_;
    std::string rec_ = dir_ / "rec.csv";
    Environment env_;
};

}  // namespace

TEST_F(AssessProgram, PrintsTheSummaryOfATinyRecording) {
    const Outcome r = run({rec_});
    ASSERT_EQ(r.code, kExitOk) << r.err;
    EXPECT_EQ(r.err, "");
    // Two of the five observations have category 1 and three have category 2, hence 40% and 60%.
    // The global risk is the mean category, (2 x 1 + 3 x 2) / 5 = 1.60. The text is compared as a
    // whole, so a change of spacing or order fails here too.
    EXPECT_EQ(r.out, "Recording:     " + rec_ +
                         ", sensor 1, 11 frames, 0 to 1000 ms\n"
                         "Frequency:     5 per second (every 200 ms)\n"
                         "Load:          Below 10 kg\n"
                         "Ticks:         5\n"
                         "Observations:  5\n"
                         "Inferred:      1\n"
                         "Not Tracked:   1\n"
                         "Observed time: 1 seconds\n"
                         "\n"
                         "Percent of time in posture\n"
                         "Trunk  Straight                     100%\n"
                         "       Bent                         0%\n"
                         "       Twisted                      0%\n"
                         "       Bent/twis                    0%\n"
                         "Arms   Below                        100%\n"
                         "       One over                     0%\n"
                         "       Two over                     0%\n"
                         "Legs   On both leg straight         40%\n"
                         "       On one straight leg          0%\n"
                         "       On two knees bent            60%\n"
                         "       On one knee bent             0%\n"
                         "       Kneeling on one or both leg  0%\n"
                         "       Walking or moving            0%\n"
                         "Segment risk:  trunk Acceptable, arms Acceptable, legs Distinctly harmful\n"
                         "\n"
                         "Category  Postures  Percentage\n"
                         "Risk 1    2         40%\n"
                         "Risk 2    3         60%\n"
                         "Risk 3    0         0%\n"
                         "Risk 4    0         0%\n"
                         "Global risk:   1.60 Slightly harmful\n");
}

// The name becomes part of the test's name, so it must be unique in its table and made of letters,
// digits and underscores.
struct CodesCase {
    const char* name;
    std::vector<std::string> options;
    const char* codes;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name. Without it the
// parameter would be shown as raw bytes. It has to stay in the namespace of the type.
void PrintTo(const CodesCase& c, std::ostream* os) { *os << c.name; }

// AssessProgram is already a ::testing::Test, so the parameter comes from WithParamInterface.
// TestWithParam would bring in a second Test base.
class CodesFile : public AssessProgram, public ::testing::WithParamInterface<CodesCase> {};

TEST_P(CodesFile, HoldsOneRowPerStoredObservationAtItsObservationTime) {
    std::vector<std::string> args = GetParam().options;
    // The case's options go first and the recording last. rec_ is the one argument here that
    // belongs to no option.
    args.insert(args.end(), {"--codes", dir_ / "codes.csv", rec_});
    const Outcome r = run(args);
    ASSERT_EQ(r.code, kExitOk) << r.err;
    EXPECT_EQ(read_text(dir_ / "codes.csv"), GetParam().codes);
}

// At five a second the rows for 200 and 400 ms have legs 2, both straight, and the later ones legs
// 4, both knees bent. At two a second the ticks fall on 500 ms, the last straight frame, and on
// 1000 ms, which gives one row of each.
INSTANTIATE_TEST_SUITE_P(
    AssessTinyRecording, CodesFile,
    ::testing::Values(
        CodesCase{"Defaults",
                  {},
                  "num,time_ms,trunk,arms,legs,load,category\n"
                  "1,200,1,1,2,1,1\n2,400,1,1,2,1,1\n3,600,1,1,4,1,2\n4,800,1,1,4,1,2\n5,1000,1,1,4,1,2\n"},
        // Skipped ticks still advance the observation clock; none after 600 ms is stored.
        CodesCase{"WithoutInferred",
                  {"--no-inferred"},
                  "num,time_ms,trunk,arms,legs,load,category\n"
                  "1,200,1,1,2,1,1\n2,400,1,1,2,1,1\n3,600,1,1,4,1,2\n"},
        // 1-1-4 stays category 2 and 1-1-2 category 1 whatever the load.
        CodesCase{"HeavyLoad",
                  {"--load", "3"},
                  "num,time_ms,trunk,arms,legs,load,category\n"
                  "1,200,1,1,2,3,1\n2,400,1,1,2,3,1\n3,600,1,1,4,3,2\n4,800,1,1,4,3,2\n5,1000,1,1,4,3,2\n"},
        // A straight-up threshold of 0 makes every trunk bent: 2-1-2 is category 2, 2-1-4 category 3.
        CodesCase{"TrunkThreshold",
                  {"--thresholds", "0,20,10,5,150"},
                  "num,time_ms,trunk,arms,legs,load,category\n"
                  "1,200,2,1,2,1,2\n2,400,2,1,2,1,2\n3,600,2,1,4,1,3\n4,800,2,1,4,1,3\n5,1000,2,1,4,1,3\n"},
        CodesCase{"TwoPerSecond",
                  {"--frequency", "2"},
                  "num,time_ms,trunk,arms,legs,load,category\n"
                  "1,500,1,1,2,1,1\n2,1000,1,1,4,1,2\n"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The measures file repeats each row of the codes file and adds the measures
// behind the code: straight legs read about 180 degrees, bent ones (60 degrees
// of flexion, smoothed) about 120.
TEST_F(AssessProgram, TheMeasuresFileHoldsEveryObservationsCodeAndMeasures) {
    const Outcome r = run({"--codes", dir_ / "codes.csv", "--csv", dir_ / "measures.csv", rec_});
    ASSERT_EQ(r.code, kExitOk) << r.err;
    const std::vector<std::string> codes = assess_test::lines(read_text(dir_ / "codes.csv"));
    const std::vector<std::string> rows = assess_test::lines(read_text(dir_ / "measures.csv"));
    // Fatal on a mismatch, because the loop below uses the same index for both files.
    ASSERT_EQ(rows.size(), codes.size());
    // lines() strips line ends, so the last character of the header text, its line end, is left
    // out of the comparison.
    EXPECT_EQ(rows[0], measures_header().substr(0, measures_header().size() - 1));
    for (std::size_t i = 1; i < rows.size(); ++i) {
        // The comma after the codes row makes sure that its last cell matches whole: a category 1
        // must not pass for the start of a longer number.
        EXPECT_TRUE(rows[i].starts_with(codes[i] + ",")) << rows[i];
        std::vector<std::string> cells;
        std::stringstream line(rows[i]);
        for (std::string cell; std::getline(line, cell, ',');)
            cells.push_back(cell);
        // getline() yields no cell after a trailing comma, so a row with an empty last cell would
        // come out short. Padding to 18 keeps the indexes below in range. Cells 0 to 6 repeat the
        // codes file, 7 to 16 must be filled, and the last one may be empty.
        cells.resize(18);
        for (std::size_t k = 7; k < 17; ++k)
            EXPECT_FALSE(cells[k].empty()) << "column " << k + 1 << " of " << rows[i];
        const double left_knee = std::stod(cells[14]), right_knee = std::stod(cells[15]);
        // Finds trunk 1, arms 1 and legs 4 inside a codes row: "3,600,1,1,4,1,2" holds the text
        // and "2,400,1,1,2,1,1" does not.
        const bool bent = codes[i].find(",1,1,4,") != std::string::npos;
        // The knees the legs digit was read from: bent below the 150 degree threshold.
        for (double knee : {left_knee, right_knee}) {
            EXPECT_EQ(knee < 150, bent) << rows[i];
            // 180 degrees less the recording's flexion of 60 is 120. The tolerance of 10 leaves
            // room for the smoothing.
            EXPECT_NEAR(knee, bent ? 120 : 180, 10) << rows[i];
        }
        EXPECT_LT(std::stod(cells[7]), 20) << "an upright trunk";
        EXPECT_GT(std::stoi(cells[10]), std::stoi(cells[11])) << "the left shoulder above its elbow";
    }
    // The listing covers the whole folder, so a temporary file left behind by the run fails here.
    // It is sorted, and the expected names must be in that order too.
    EXPECT_EQ(assess_test::listing(dir_.path()), (std::vector<std::string>{"codes.csv", "measures.csv", "rec.csv"}));
}

TEST_F(AssessProgram, ShowsAProgressLineOnlyWhenAskedTo) {
    // Run before show_progress is set, so this shows what the default does.
    EXPECT_EQ(run({rec_}).err, "");
    env_.show_progress = true;
    const Outcome r = run({rec_});
    ASSERT_EQ(r.code, kExitOk) << r.err;
    EXPECT_NE(r.err.find("\rposturion-assess: reading rec.csv: 100%"), std::string::npos) << r.err;
    // The line is wiped at the end: nothing but blanks after the last carriage return.
    const std::string tail = r.err.substr(r.err.find_last_of('\r', r.err.size() - 2));
    // The search for the tail skips the last character because the text may itself end in a
    // carriage return. From "100%\r    \r" the tail is then "\r    \r", with the blanks that wipe
    // the line, and not the final "\r" alone.
    EXPECT_EQ(tail.find_first_not_of(" \r"), std::string::npos);
}

TEST_F(AssessProgram, WritesTheTextReportWithTheRunsFigures) {
    const std::string out_dir = dir_ / "out";
    // The folder has to exist beforehand: the program refuses a report folder that is missing.
    std::filesystem::create_directory(out_dir);
    const Outcome r = run({"--report", "txt", "--out", out_dir, "--load", "2", rec_});
    ASSERT_EQ(r.code, kExitOk) << r.err;
    // A text report leaves two files, the report and Report.ndr, so both names are taken when
    // outputs are checked for clashes.
    EXPECT_EQ(assess_test::listing(out_dir), (std::vector<std::string>{"Report.ndr", "owas.txt"}));
    const std::string txt = read_text(std::filesystem::path(out_dir) / "owas.txt");
    // Looks for the figures wherever they stand, so the layout may change. The load text comes
    // from --load 2. The two angles and the 5 cm are default thresholds, as the run sets none.
    for (const char* expected : {"5 per second", "1 seconds", "Within 10-20 kg", "Slightly harmful", "1.6", "40%",
                                 "60%", "20\u00b0", "150\u00b0", "5 cm"})
        EXPECT_NE(txt.find(expected), std::string::npos) << expected << " missing from\n" << txt;
}

// The rows below a heading line of the text report and its rule, blanks
// collapsed, up to the first line that is not a row (empty, or the footer's rule).
std::vector<std::string> rows_under(const std::string& text, const std::string& heading) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string collapsed;
        // Reading word by word and joining with single blanks removes the column padding, so the
        // expected rows need not follow the report's column widths.
        for (std::string w; words >> w;)
            collapsed += (collapsed.empty() ? "" : " ") + w;
        lines.push_back(collapsed);
    }
    std::vector<std::string> rows;
    // The heading must be the whole collapsed line, not a part of it. If it is missing the result
    // is empty, which no expected table here equals.
    auto at = std::find(lines.begin(), lines.end(), heading);
    if (at == lines.end())
        return rows;
    // Steps over the rule below the heading, if there is one. Left in place, its dash would end
    // the loop below before the first row.
    if (++at != lines.end() && at->starts_with('-'))
        ++at;
    for (; at != lines.end() && !at->empty() && (*at)[0] != '-'; ++at)
        rows.push_back(*at);
    return rows;
}

TEST_F(AssessProgram, SummariseFoldsTheReportsObservationTableIntoRunsOfEqualCodes) {
    struct Case {
        std::vector<std::string> options;
        const char* heading;
        std::vector<std::string> rows;
        const char* left_out;
    };
    // In a run's code the digits are trunk, arms, legs and load, so 1121 is row 1 of the full
    // table without its category. Observations 1 and 2 fold into the run from 200 to 400 ms, 3 to
    // 5 into the one from 600 to 1000 ms. The last field is text that belongs to the other form
    // and must not appear.
    for (const Case& c : {Case{{},
                               "No. Trunk Arms Legs Load Category",
                               {"1 1 1 2 1 1", "2 1 1 2 1 1", "3 1 1 4 1 2", "4 1 1 4 1 2", "5 1 1 4 1 2"},
                               "runs of equal codes"},
                          Case{{"--summarise"},
                               "Code Category Observations From To",
                               {"1121 1 2 0:00.200 0:00.400", "1141 2 3 0:00.600 0:01.000"},
                               "No. Trunk"}}) {
        // Each case writes to a folder of its own, so the second cannot read the report of the
        // first.
        const std::string out_dir = dir_ / (c.options.empty() ? "full" : "runs");
        std::filesystem::create_directory(out_dir);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"--report", "txt", "--out", out_dir, rec_});
        const Outcome r = run(args);
        ASSERT_EQ(r.code, kExitOk) << r.err;
        const std::string txt = read_text(std::filesystem::path(out_dir) / "owas.txt");
        EXPECT_EQ(rows_under(txt, c.heading), c.rows) << txt;
        EXPECT_EQ(txt.find(c.left_out), std::string::npos) << txt;
    }
}

struct ErrorCase {
    const char* name;
    std::vector<std::string> args;  // {rec}, {bad} and {dir} stand for the fixture's files
    int code;
    const char* message;  // part of what the program says
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class BadInput : public AssessProgram, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(BadInput, IsRefusedWithAMessageAndWritesNothing) {
    assess_test::write_text(dir_ / "bad.csv", read_text(rec_).replace(read_text(rec_).find("0.5,"), 4, "0.5x,"));
    // A fault in the last row, after every frame before it was assessed.
    const std::string good = read_text(rec_);
    assess_test::write_text(dir_ / "late.csv", good.substr(0, good.size() - 2) + "x\n");
    std::filesystem::create_directory(dir_ / "out");
    // Taken after the input files and the out folder are made, so that these do not count as
    // written by the run. The listings hold names without contents.
    const std::vector<std::string> before = assess_test::listing(dir_.path());
    const std::vector<std::string> out_before = assess_test::listing(dir_ / "out");
    std::vector<std::string> args;
    for (std::string a : GetParam().args) {
        // Replaces the first occurrence of each placeholder in an argument, so "{dir}/codes.csv"
        // becomes a path in the test's folder. Arguments without a placeholder pass through
        // unchanged.
        for (const auto& [key, value] : {std::pair<std::string, std::string>{"{rec}", rec_},
                                         {"{bad}", dir_ / "bad.csv"},
                                         {"{late}", dir_ / "late.csv"},
                                         {"{dir}", dir_.path().string()}})
            if (const auto at = a.find(key); at != std::string::npos)
                a.replace(at, key.size(), value);
        args.push_back(a);
    }
    const Outcome r = run(args);
    EXPECT_EQ(r.code, GetParam().code);
    EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
    // Also for a fault in the last row: no part of the summary may be printed before the whole
    // recording has been read.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(assess_test::listing(dir_.path()), before);
    EXPECT_EQ(assess_test::listing(dir_ / "out"), out_before);
}

// Asks for the codes, the measures and a report at once, so that a refused run has something of
// each kind it could wrongly leave behind.
const std::vector<std::string> kOutputs = {"--codes", "{dir}/codes.csv", "--csv",    "{dir}/measures.csv", "--report",
                                           "txt",     "--out",           "{dir}/out"};

// The outputs go in front, which leaves the end of the line to the case. MissingValue needs that:
// its --load must be the last argument to have no value.
std::vector<std::string> with_outputs(std::vector<std::string> args) {
    args.insert(args.begin(), kOutputs.begin(), kOutputs.end());
    return args;
}

// Faults seen in the arguments or the output paths end with kExitUsage, those of the recording
// itself (missing, malformed, no such sensor) with kExitFailure. Many numbers lie one past their
// limit, such as 60 for a range up to 59 or 171 for one up to 170. Cases about the output options
// list their arguments in full, because with_outputs() would repeat an option and the complaint
// about that could come first.
INSTANTIATE_TEST_SUITE_P(
    AssessOptions, BadInput,
    ::testing::Values(
        ErrorCase{"FrequencyZero", with_outputs({"--frequency", "0", "{rec}"}), kExitUsage,
                  "--frequency must be a whole number from 1 to 59, not '0'"},
        ErrorCase{"FrequencyTooHigh", with_outputs({"--frequency", "60", "{rec}"}), kExitUsage, "from 1 to 59"},
        ErrorCase{"FrequencyNotWhole", with_outputs({"--frequency", "5.5", "{rec}"}), kExitUsage, "not '5.5'"},
        ErrorCase{"FrequencyText", with_outputs({"--frequency=five", "{rec}"}), kExitUsage, "not 'five'"},
        ErrorCase{"UnknownUnit", with_outputs({"--per", "day", "{rec}"}), kExitUsage,
                  "--per must be second, minute or hour"},
        ErrorCase{"LoadOutOfRange", with_outputs({"--load", "4", "{rec}"}), kExitUsage, "--load must be"},
        ErrorCase{"SensorOutOfRange", with_outputs({"--sensor", "0", "{rec}"}), kExitUsage, "--sensor must be"},
        ErrorCase{"ThresholdsTooFew", with_outputs({"--thresholds", "20,20,10,5", "{rec}"}), kExitUsage,
                  "--thresholds needs 5 comma-separated whole numbers"},
        ErrorCase{"TrunkThresholdOutOfRange", with_outputs({"--thresholds", "31,20,10,5,150", "{rec}"}), kExitUsage,
                  "trunk straight-up angle must be a whole number from 0 to 30, not '31'"},
        ErrorCase{"FeetThresholdZero", with_outputs({"--thresholds", "20,20,10,0,150", "{rec}"}), kExitUsage,
                  "feet height difference (cm) must be a whole number from 1 to 30"},
        ErrorCase{"LegsThresholdTooHigh", with_outputs({"--thresholds", "20,20,10,5,171", "{rec}"}), kExitUsage,
                  "straight-leg angle must be a whole number from 120 to 170"},
        ErrorCase{"ThresholdEmpty", with_outputs({"--thresholds", "20,,10,5,150", "{rec}"}), kExitUsage,
                  "lateralisation angle must be"},
        ErrorCase{"SmoothingTooHigh", with_outputs({"--smoothing", "11,5,5,5,4", "{rec}"}), kExitUsage,
                  "smoothing must be a whole number from 0 to 10"},
        ErrorCase{"JitterTooHigh", with_outputs({"--smoothing", "5,5,5,101,4", "{rec}"}), kExitUsage,
                  "jitter radius must be a whole number from 0 to 100"},
        ErrorCase{"HeightTooLow", with_outputs({"--height", "99", "{rec}"}), kExitUsage,
                  "--height must be a whole number from 100 to 220"},
        ErrorCase{"UnknownOption", with_outputs({"--fast", "{rec}"}), kExitUsage, "unknown option '--fast'"},
        ErrorCase{"FlagWithValue", with_outputs({"--seated=yes", "{rec}"}), kExitUsage, "--seated takes no value"},
        ErrorCase{"MissingValue", with_outputs({"{rec}", "--load"}), kExitUsage, "--load needs a value"},
        ErrorCase{"OptionTwice", with_outputs({"--load", "2", "--load", "3", "{rec}"}), kExitUsage,
                  "--load is given twice"},
        ErrorCase{"NoRecording", with_outputs({}), kExitUsage, "no recording given"},
        ErrorCase{"TwoRecordings", with_outputs({"{rec}", "{rec}"}), kExitUsage, "one recording only"},
        ErrorCase{"UnknownReport",
                  {"--report", "html", "--out", "{dir}/out", "{rec}"},
                  kExitUsage,
                  "--report must be pdf or txt"},
        ErrorCase{"ReportWithoutFolder",
                  {"--codes", "{dir}/codes.csv", "--report", "txt", "{rec}"},
                  kExitUsage,
                  "--report needs --out DIR"},
        ErrorCase{"FolderWithoutReport",
                  {"--codes", "{dir}/codes.csv", "--out", "{dir}/out", "{rec}"},
                  kExitUsage,
                  "--out goes with --report"},
        ErrorCase{"SummariseWithoutReport",
                  {"--summarise", "--codes", "{dir}/codes.csv", "{rec}"},
                  kExitUsage,
                  "--summarise goes with --report"},
        ErrorCase{"MissingOutFolder",
                  {"--codes", "{dir}/codes.csv", "--report", "txt", "--out", "{dir}/none", "{rec}"},
                  kExitUsage,
                  "is not an existing folder"},
        ErrorCase{"CodesInMissingFolder",
                  {"--codes", "{dir}/none/codes.csv", "--report", "txt", "--out", "{dir}/out", "{rec}"},
                  kExitUsage,
                  "does not exist"},
        ErrorCase{"CodesOverTheRecording", {"--codes", "{rec}", "{rec}"}, kExitUsage, "would overwrite the recording"},
        ErrorCase{"MissingRecording", with_outputs({"{dir}/none.csv"}), kExitFailure, "none.csv"},
        ErrorCase{"MalformedRecording", with_outputs({"{bad}"}), kExitFailure, "bad.csv:3:"},
        ErrorCase{"MalformedLastRow", with_outputs({"{late}"}), kExitFailure, "late.csv:13:"},
        ErrorCase{"MeasuresNamedAsTheCodes",
                  {"--codes", "{dir}/codes.csv", "--csv", "{dir}/codes.csv", "{rec}"},
                  kExitUsage,
                  "--csv names the same file as --codes"},
        ErrorCase{"MeasuresOverTheRecording", {"--csv", "{rec}", "{rec}"}, kExitUsage, "would overwrite the recording"},
        ErrorCase{"MeasuresWithoutOwas",
                  {"--method", "reba", "--csv", "{dir}/measures.csv", "{rec}"},
                  kExitUsage,
                  "--csv needs --method owas or both"},
        ErrorCase{"SensorNotInRecording", with_outputs({"--sensor", "2", "{rec}"}), kExitFailure,
                  "holds no frames of sensor 2"},
        ErrorCase{"UnknownMethod", with_outputs({"--method", "rula", "{rec}"}), kExitUsage,
                  "--method must be owas, reba or both, not 'rula'"},
        ErrorCase{"RebaScoresWithoutReba", with_outputs({"--reba-scores", "{dir}/reba.csv", "{rec}"}), kExitUsage,
                  "--reba-scores needs --method reba or both"},
        ErrorCase{"CodesWithoutOwas",
                  {"--method", "reba", "--codes", "{dir}/codes.csv", "{rec}"},
                  kExitUsage,
                  "--codes needs --method owas or both"},
        ErrorCase{"ReportWithoutOwas",
                  {"--method", "reba", "--report", "txt", "--out", "{dir}/out", "{rec}"},
                  kExitUsage,
                  "--report needs --method owas or both"},
        ErrorCase{"RebaFrequencyTooHigh", with_outputs({"--method", "both", "--reba-frequency", "11", "{rec}"}),
                  kExitUsage, "--reba-frequency must be a whole number from 1 to 10, not '11'"},
        ErrorCase{"RebaLoadTooHigh", with_outputs({"--method", "both", "--reba-load", "4", "{rec}"}), kExitUsage,
                  "--reba-load must be a whole number from 0 to 3"},
        ErrorCase{"RebaCouplingNegative", with_outputs({"--method", "both", "--reba-coupling", "-1", "{rec}"}),
                  kExitUsage, "--reba-coupling must be a whole number from 0 to 3"},
        ErrorCase{"RebaActivityText", with_outputs({"--method", "both", "--reba-activity", "x", "{rec}"}), kExitUsage,
                  "--reba-activity must be"},
        ErrorCase{"RebaThresholdsTooFew", with_outputs({"--method", "both", "--reba-thresholds", "5,5,10", "{rec}"}),
                  kExitUsage, "--reba-thresholds needs 7 comma-separated whole numbers"},
        ErrorCase{"RebaTrunkThresholdTooHigh",
                  with_outputs({"--method", "both", "--reba-thresholds", "11,5,10,10,10,5,3", "{rec}"}), kExitUsage,
                  "Trunk Straight up Threshold must be a whole number from 0 to 10, not '11'"},
        ErrorCase{"RebaElevationTooHigh",
                  with_outputs({"--method", "both", "--reba-thresholds", "5,5,10,10,10,5,21", "{rec}"}), kExitUsage,
                  "Upper arm Elevation Threshold must be a whole number from 0 to 20"},
        ErrorCase{"RebaScoresOverTheCodes",
                  with_outputs({"--method", "both", "--reba-scores", "{dir}/codes.csv", "{rec}"}), kExitUsage,
                  "--reba-scores and --codes name the same file"},
        ErrorCase{"RebaScoresOverTheRecording",
                  {"--method", "reba", "--reba-scores", "{rec}", "{rec}"},
                  kExitUsage,
                  "would overwrite the recording"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(AssessProgram, RefusesAReportProjectThatDoesNotParseBeforeWritingAnything) {
    const std::string page = "posturion-report 1\nreport Report1\npage Report1.Page1\n";
    const struct {
        std::string project;
        std::string message;
    } cases[] = {
        {"not a report project\n", "owas.rav:1:"},
        {page + "size 29990 297\n", "owas.rav:4:6: '29990' is longer than a printer prints"},
        {page + "size 100000 10000\n", "owas.rav:4:6: '100000' is longer than a printer prints"},
    };
    for (const auto& c : cases) {
        // A new program folder for each pass, gone at its end. env_.program_dir is set again
        // before each run and so does not point at a removed folder when it is used.
        ScratchDir program;
        assess_test::write_text(program / "owas.rav", c.project);
        env_.program_dir = program.path();
        // Does nothing on the later passes, when the folder already exists.
        std::filesystem::create_directory(dir_ / "out");
        const Outcome r = run({"--codes", dir_ / "codes.csv", "--report", "txt", "--out", dir_ / "out", rec_});
        EXPECT_EQ(r.code, kExitFailure) << c.project;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // The codes file was asked for as well. A project that does not parse has to stop the run
        // before that is written.
        EXPECT_EQ(assess_test::listing(dir_.path()), (std::vector<std::string>{"out", "rec.csv"}));
        EXPECT_TRUE(std::filesystem::is_empty(dir_ / "out")) << "a staging folder is left";
    }
}

// The fixture gives env_ no PDF renderer, so the request has to fail with a message and leave the
// folder empty.
TEST_F(AssessProgram, RefusesPdfWhenNoRendererIsAvailable) {
    std::filesystem::create_directory(dir_ / "out");
    const Outcome r = run({"--report", "pdf", "--out", dir_ / "out", rec_});
    EXPECT_EQ(r.code, kExitFailure);
    EXPECT_NE(r.err.find("PDF output is not available"), std::string::npos) << r.err;
    EXPECT_TRUE(std::filesystem::is_empty(dir_ / "out"));
}

// The program itself: the project from its own folder, the exit codes.
TEST_F(AssessProgram, InstalledProgramWritesItsReportAndFailsOnABadOption) {
    const auto program = assess_test::bin_dir() / "posturion-assess";
    // bin_dir() is empty when its environment variable is not set. The program is then looked for
    // in the working directory, and the test most likely stops here with the path in its message.
    ASSERT_TRUE(std::filesystem::exists(program)) << program;
    const std::string out_dir = dir_ / "out";
    std::filesystem::create_directory(out_dir);
    // Unlike run(), this starts a process, which has to find the report project without env_. Its
    // output goes beside the report folder and not into it.
    EXPECT_EQ(assess_test::run_program(program, {"--report", "txt", "--out", out_dir, rec_}, dir_ / "stdout.txt"), 0)
        << read_text(dir_ / "stdout.txt");
    EXPECT_NE(read_text(dir_ / "stdout.txt").find("Observations:  5"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(out_dir) / "owas.txt"));
    // The shell's redirection empties stdout.txt first, so the file now holds the second run's
    // text.
    EXPECT_EQ(assess_test::run_program(program, {"--frequency", "0", rec_}, dir_ / "stdout.txt"), kExitUsage);
}

#ifdef POSTURION_ASSESS_HAS_PDF
// Built just when the build has PDF support, as the program would otherwise refuse the option.
TEST_F(AssessProgram, InstalledProgramWritesAPdfReportWithoutADisplay) {
    const auto program = assess_test::bin_dir() / "posturion-assess";
    const std::string out_dir = dir_ / "out";
    std::filesystem::create_directory(out_dir);
    EXPECT_EQ(assess_test::run_program(program, {"--report", "pdf", "--out", out_dir, rec_}, dir_ / "stdout.txt"), 0)
        << read_text(dir_ / "stdout.txt");
    // A PDF file starts with these five characters. The rest of its contents is not compared.
    EXPECT_EQ(read_text(std::filesystem::path(out_dir) / "owas.pdf").substr(0, 5), "%PDF-");
    EXPECT_EQ(assess_test::listing(out_dir), (std::vector<std::string>{"Report.ndr", "owas.pdf"}));
}
#endif

TEST_F(AssessProgram, BothMethodsLeaveTheOwasSummaryAndCodesAsTheyAre) {
    const Outcome owas = run({"--codes", dir_ / "owas.csv", rec_});
    const Outcome both = run({"--method", "both", "--codes", dir_ / "both.csv", rec_});
    ASSERT_EQ(owas.code, kExitOk) << owas.err;
    ASSERT_EQ(both.code, kExitOk) << both.err;
    EXPECT_EQ(read_text(dir_ / "both.csv"), read_text(dir_ / "owas.csv"));
    // rfind() from position 0 can match at the start alone, so this asks whether the combined
    // output begins with the complete OWAS summary, unchanged.
    ASSERT_EQ(both.out.rfind(owas.out, 0), 0u) << both.out;
    // The search starts one character before the end of the OWAS part, because the line end that
    // closes it may also be the first "\n" of the text looked for.
    EXPECT_NE(both.out.find("\nREBA\n", owas.out.size() - 1), std::string::npos);
    EXPECT_EQ(owas.out.find("REBA"), std::string::npos);
}

TEST_F(AssessProgram, RebaSummaryCountsEvaluationsScoresAndActionLevels) {
    const Outcome r = run({"--method", "reba", "--reba-load", "2", "--reba-activity", "1", rec_});
    ASSERT_EQ(r.code, kExitOk) << r.err;
    // Every tick from 200 to 1000 ms evaluates; no OWAS lines.
    EXPECT_EQ(r.out.find("Observations:"), std::string::npos);
    EXPECT_NE(r.out.find("Frequency:     5 per second (every 200 ms)\n"
                         "Task scores:   load/force 2, coupling 0, activity 1\n"
                         "Ticks:         5\n"
                         "Evaluations:   5 (5 complete)\n"
                         "Tracked time:  1 seconds\n"),
              std::string::npos)
        << r.out;
    // The scores and the levels each add up to the complete evaluations.
    auto column_sum = [&](const std::string& heading, int rows) {
        // If the heading is missing, find() returns npos and substr() throws, which fails the test
        // instead of adding up other lines.
        std::istringstream in(r.out.substr(r.out.find(heading)));
        std::string line;
        // Drops the heading line, so that the count starts with the first row below it.
        std::getline(in, line);
        int sum = 0;
        for (int k = 0; k < rows && std::getline(in, line); ++k) {
            // The count is the last but one word: "very high (11-15)   0   0%".
            std::vector<std::string> words;
            std::istringstream split(line);
            for (std::string w; split >> w;)
                words.push_back(w);
            // Counting from the end works although the labels have different numbers of words. On
            // a line with fewer than two words the index wraps round to a huge value and at()
            // throws.
            sum += std::stoi(words.at(words.size() - 2));
        }
        return sum;
    };
    // There are 15 possible scores and 5 action levels. All five evaluations are complete, so each
    // of them falls in one row of either table and both sums are 5.
    EXPECT_EQ(column_sum("REBA score  Evaluations", 15), 5);
    EXPECT_EQ(column_sum("Action level", 5), 5);
}

TEST_F(AssessProgram, RebaScoresHoldOneRowPerEvaluationWithItsTimes) {
    const Outcome r = run({"--method", "both", "--reba-frequency", "10", "--reba-scores", dir_ / "reba.csv", rec_});
    ASSERT_EQ(r.code, kExitOk) << r.err;
    std::istringstream in(read_text(dir_ / "reba.csv"));
    std::string header, line;
    std::getline(in, header);
    EXPECT_EQ(header.rfind("time_ms,tracked_ms,steps,trunk_flexion,", 0), 0u) << header;
    // The header's commas set the width; a row with a cell too many or too few fails below.
    const auto columns = std::count(header.begin(), header.end(), ',');
    std::vector<std::string> times;
    while (std::getline(in, line)) {
        EXPECT_EQ(std::count(line.begin(), line.end(), ','), columns) << line;
        // Searching again from just after the first comma finds the second one, so the text kept
        // is the first two cells: "200,200" for the row at 200 ms.
        times.push_back(line.substr(0, line.find(',', line.find(',') + 1)));
    }
    // Every 100 ms from the first tick: the recording's frames are all tracked.
    const std::vector<std::string> expected = {"100,100", "200,200", "300,300", "400,400", "500,500",
                                               "600,600", "700,700", "800,800", "900,900", "1000,1000"};
    EXPECT_EQ(times, expected);
}

TEST_F(AssessProgram, TheTextReportHasARebaSectionOnlyWithReba) {
    // Separate folders, since both runs name their report owas.txt.
    std::filesystem::create_directory(dir_ / "owas");
    std::filesystem::create_directory(dir_ / "both");
    ASSERT_EQ(run({"--report", "txt", "--out", dir_ / "owas", rec_}).code, kExitOk);
    ASSERT_EQ(run({"--method", "both", "--report", "txt", "--out", dir_ / "both", rec_}).code, kExitOk);
    const std::string owas = read_text(dir_ / "owas/owas.txt");
    const std::string both = read_text(dir_ / "both/owas.txt");
    EXPECT_EQ(owas.find("REBA score"), std::string::npos);
    const auto section = both.find("REBA score (Hignett and McAtamney, 2000)");
    ASSERT_NE(section, std::string::npos);
    // Searches from the section's heading on, so the same words earlier in the report would not
    // do.
    EXPECT_NE(both.find("very high (11-15)", section), std::string::npos);
    // The REBA section takes the report from one page to two, and the page count in the footer has
    // to follow.
    EXPECT_NE(both.find("Page 2 of 2"), std::string::npos);
    EXPECT_NE(owas.find("Page 1 of 1"), std::string::npos);
}

namespace {

// Every entry below dir with what it holds: a regular file's text, or its kind.
std::map<std::string, std::string> snapshot(const std::filesystem::path& dir) {
    std::map<std::string, std::string> s;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
        const std::string name = std::filesystem::relative(e.path(), dir).string();
        // Links are asked about first, because the other two questions follow a link to its
        // target. A named pipe ends up as "other" and is not opened, as reading from it would wait
        // for a writer.
        s[name] = e.is_symlink()        ? "symlink"
                  : e.is_directory()    ? "folder"
                  : e.is_regular_file() ? read_text(e.path())
                                        : "other";
    }
    return s;
}

struct OutputFaultCase {
    const char* name;
    // May be null for a case that needs nothing more than the common files; the test checks before
    // it calls.
    std::function<void(const ScratchDir& dir)> prepare;  // dir holds rec.csv, prog/owas.rav, out/
    std::vector<std::string> args;                       // {dir} stands for the folder
    int code;
    const char* message;
};

void PrintTo(const OutputFaultCase& c, std::ostream* os) { *os << c.name; }

class OutputFault : public AssessProgram, public ::testing::WithParamInterface<OutputFaultCase> {};

TEST_P(OutputFault, IsRefusedAndLeavesEveryFileAsItWas) {
    const OutputFaultCase& c = GetParam();
    std::filesystem::create_directory(dir_ / "prog");
    // A copy, because one case aims the codes file at the project. The shipped project is then not
    // at stake.
    std::filesystem::copy_file(std::filesystem::path(POSTURION_SHIPPED_PROJECT_DIR) / "owas.rav",
                               dir_ / "prog/owas.rav");
    env_.program_dir = dir_ / "prog";
    std::filesystem::create_directory(dir_ / "out");
    // Old contents under names that a run would write, so that replacing a file shows up in the
    // snapshot and not just adding one.
    assess_test::write_text(dir_ / "out/Report.ndr", "old intermediate");
    assess_test::write_text(dir_ / "codes.csv", "old codes");
    if (c.prepare)
        c.prepare(dir_);
    std::vector<std::string> args;
    for (std::string a : c.args) {
        if (const auto at = a.find("{dir}"); at != std::string::npos)
            a.replace(at, 5, dir_.path().string());
        args.push_back(a);
    }
    // Taken after prepare() has run, so its files and links belong to the state that must be kept.
    const auto before = snapshot(dir_.path());
    const Outcome r = run(args);
    // The hook outlives the run and would make later tests fail to write, so it is cleared before
    // the results are checked.
    platform::set_write_failure_for_testing(nullptr);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // Compares contents as well as names, so a file that was overwritten, cut short or replaced by
    // another kind of entry is noticed.
    EXPECT_EQ(snapshot(dir_.path()), before);
}

const std::vector<std::string> kTextReport = {"--report", "txt", "--out", "{dir}/out"};

// Puts the report options in front of a case's own arguments, so the recording stays last.
std::vector<std::string> text_report(std::vector<std::string> args) {
    args.insert(args.begin(), kTextReport.begin(), kTextReport.end());
    return args;
}

// Clashes that can be seen from the paths end with kExitUsage; the failed write, which shows once
// output is under way, ends with kExitFailure. Report.ndr counts as an output although no option
// names it, because a text report writes it too.
INSTANTIATE_TEST_SUITE_P(
    Table, OutputFault,
    ::testing::Values(
        OutputFaultCase{"CodesNamedLikeTheTextReport",
                        [](const ScratchDir& d) { assess_test::write_text(d / "out/owas.txt", "old report"); },
                        text_report({"--codes", "{dir}/out/owas.txt", "{dir}/rec.csv"}), kExitUsage, "two outputs"},
        OutputFaultCase{"CodesNamedLikeTheIntermediateFile", nullptr,
                        text_report({"--codes", "{dir}/out/Report.ndr", "{dir}/rec.csv"}), kExitUsage, "two outputs"},
        OutputFaultCase{"ARecordingInTheOutputFolderNamedLikeTheReport",
                        [](const ScratchDir& d) { std::filesystem::copy_file(d / "rec.csv", d / "out/owas.txt"); },
                        text_report({"{dir}/out/owas.txt"}), kExitUsage, "would overwrite an input"},
        OutputFaultCase{"CodesOverTheReportProject",
                        nullptr,
                        {"--codes", "{dir}/prog/owas.rav", "{dir}/rec.csv"},
                        kExitUsage,
                        "would overwrite an input"},
        OutputFaultCase{"TheTextReportNameIsAFolder",
                        [](const ScratchDir& d) { std::filesystem::create_directory(d / "out/owas.txt"); },
                        text_report({"--codes", "{dir}/codes.csv", "{dir}/rec.csv"}), kExitUsage, "is a folder"},
        OutputFaultCase{"CodesOnADeviceLikeFile",
                        [](const ScratchDir& d) { ASSERT_EQ(::mkfifo((d / "node").c_str(), 0644), 0); },
                        {"--codes", "{dir}/node", "{dir}/rec.csv"},
                        kExitUsage,
                        "is not a regular file"},
        OutputFaultCase{"CodesOnASymbolicLink",
                        [](const ScratchDir& d) { std::filesystem::create_symlink(d / "codes.csv", d / "link.csv"); },
                        {"--codes", "{dir}/link.csv", "{dir}/rec.csv"},
                        kExitUsage,
                        "is a symbolic link"},
        OutputFaultCase{"ADiskThatFillsUpOnTheCodes",
                        [](const ScratchDir&) {
                            // Fails the codes file alone. The report could still be written, so
                            // the unchanged snapshot shows that one failed output holds back the
                            // others: out/Report.ndr must keep its old text and no owas.txt may
                            // appear.
                            platform::set_write_failure_for_testing(
                                [](const std::filesystem::path& target) { return target.filename() == "codes.csv"; });
                        },
                        text_report({"--codes", "{dir}/codes.csv", "{dir}/rec.csv"}), kExitFailure, "disk full"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
