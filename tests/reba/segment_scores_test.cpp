/*
 * Checks the path from joint positions to segment scores in three layers. First the band functions
 * are tried at their boundaries, then the angle measures on posed bodies whose joints are turned
 * by known amounts, and last whole evaluations through resultado. That function works through its
 * steps in a fixed order, fills a SegmentScores and tells an optional sink what it wrote; it
 * returns the number of steps completed, which equals kStepCount when nothing stopped it. The
 * Recorder sink keeps the cells and charts in one log, so their order can be compared as well.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "reba/core/segment_scores.h"
#include "tests/owas/pose.h"

using namespace reba;
using owas_test::Pose;
using owas_test::posed;
namespace joint = geometry::joint;

namespace {

// Stands for an angle that could not be measured. The band tests expect the lowest score for it,
// because comparisons with it are false and it must not end up in a worse band.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

struct BandCase {
    float a;
    int score;
};

// Runs one band function over its table. It suits functions that take only the angle; those that
// also take a threshold have their own loops.
void expect_bands(const char* what, int (*score)(float), const std::vector<BandCase>& cases) {
    for (const BandCase& c : cases)
        EXPECT_EQ(score(c.a), c.score) << what << " at " << c.a;
}

TEST(Bands, TrunkFlexionPutsEachBoundaryOnItsSide) {
    struct Case {
        int threshold;
        float a;
        int score;
    };
    // A value on a boundary belongs to the lower score: up to the threshold 1, up to 20 degrees 2,
    // up to 60 degrees 3, beyond that 4. Backward bending has no fourth band, so -90 still scores
    // 3. With a threshold of 0 only an exactly upright trunk scores 1.
    const Case cases[] = {{5, 0, 1},   {5, 5, 1},      {5, 5.5f, 2}, {5, 20, 2},      {5, 20.5f, 3},
                          {5, 60, 3},  {5, 61, 4},     {5, -5, 1},   {5, -6, 2},      {5, -20, 2},
                          {5, -21, 3}, {5, -90, 3},    {0, 0, 1},    {0, 0.1f, 2},    {0, -0.1f, 2},
                          {10, 10, 1}, {10, 10.1f, 2}, {10, -10, 1}, {10, -10.1f, 2}, {5, kNaN, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(trunk_flexion_score(c.a, c.threshold), c.score) << c.a << " with threshold " << c.threshold;
}

TEST(Bands, LateralAndTorsionScoreOnlyPastTheirThreshold) {
    struct Case {
        int threshold;
        float a;
        int score;
    };
    // The threshold itself does not score; 10 with threshold 10 gives 0 and 10.1 gives 1.
    const Case cases[] = {{5, 5, 0}, {5, 5.1f, 1}, {10, 5, 0},  {10, 10, 0}, {10, 10.1f, 1},
                          {0, 0, 0}, {0, 0.1f, 1}, {30, 31, 1}, {5, kNaN, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(over_threshold(c.a, c.threshold), c.score) << c.a << " with threshold " << c.threshold;
}

TEST(Bands, NeckFlexion) {
    // Only 0 to 20 degrees scores 1. Any backward bending, even 0.1 degrees, scores 2, as does
    // more than 20 forward.
    expect_bands("neck", neck_flexion_score, {{0, 1}, {20, 1}, {20.1f, 2}, {-0.1f, 2}, {45, 2}, {kNaN, 1}});
}

TEST(Bands, UpperArmFlexion) {
    // The lowest band reaches 20 degrees to either side of zero. Backward beyond it scores 2;
    // forward goes on to 3 above 45 and 4 above 90.
    expect_bands("upper arm", upper_arm_flexion_score,
                 {{-20, 1},
                  {-20.1f, 2},
                  {0, 1},
                  {20, 1},
                  {20.1f, 2},
                  {45, 2},
                  {45.1f, 3},
                  {90, 3},
                  {90.1f, 4},
                  {-8, 1},
                  {kNaN, 1}});
}

TEST(Bands, LowerArm) {
    // Here the lowest score lies in the middle: 60 to 100 degrees, both ends included, gives 1,
    // and a forearm stretched or bent further gives 2.
    expect_bands("lower arm", lower_arm_score,
                 {{59.9f, 2}, {60, 1}, {80, 1}, {100, 1}, {100.1f, 2}, {0, 2}, {kNaN, 1}});
}

TEST(Bands, Knee) {
    // 30 and 60 degrees both belong to the middle band, so a knee scores 1 from 30 up to and
    // including 60.
    expect_bands("knee", knee_score, {{0, 0}, {29.9f, 0}, {30, 1}, {60, 1}, {60.1f, 2}, {120, 2}, {kNaN, 0}});
}

TEST(Bands, ShoulderElevationAgainstHundredths) {
    struct Case {
        int threshold;
        float offset;
        int score;
    };
    // The threshold counts hundredths and is applied as a negative offset: 3 means -0.03, and only
    // an offset above that scores. So -0.029 gives 1, while -0.03 and -0.031 give 0.
    const Case cases[] = {{3, -0.031f, 0}, {3, -0.029f, 1}, {3, -0.03f, 0},  {0, 0, 0},
                          {0, 0.001f, 1},  {20, -0.19f, 1}, {20, -0.21f, 0}, {3, kNaN, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(elevation_score(c.offset, c.threshold), c.score) << c.offset << " with threshold " << c.threshold;
}

TEST(Bands, SupportIsUnilateralFrom21Millimetres) {
    struct Case {
        int left, right, score;
        const char* text;
    };
    // What counts is the distance between the two heights, whichever is higher and whatever their
    // signs: -30 and -5 differ by 25, so the support is unilateral. In the last case the
    // difference does not fit an int, and the score must be 2 all the same.
    const Case cases[] = {{0, 0, 1, "No"},
                          {20, 0, 1, "No"},
                          {0, 20, 1, "No"},
                          {21, 0, 2, "Yes"},
                          {0, 21, 2, "Yes"},
                          {-30, -5, 2, "Yes"},
                          {std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), 2, "Yes"}};
    for (const Case& c : cases) {
        EXPECT_EQ(apoyo_unilateral(c.left, c.right), c.score) << c.left << " " << c.right;
        EXPECT_EQ(support_text(apoyo_unilateral(c.left, c.right)), c.text);
    }
}

TEST(Cells, AnglesShowWholeDegreesWithHalvesToEven) {
    // Halves go to the even neighbour, so 2.5 shows 2 and 3.5 shows 4. -0.5 must show 0 without a
    // minus sign, and a missing angle shows a dash.
    const std::pair<float, const char*> cases[] = {{2.5f, "2"},  {3.5f, "4"},     {-4.5f, "-4"}, {0.49f, "0"},
                                                   {-0.5f, "0"}, {179.6f, "180"}, {kNaN, "-"}};
    for (const auto& [a, text] : cases)
        EXPECT_EQ(shown(a).text(), text) << a;
}

TEST(Timer, IntervalIsAThousandMillisecondsOverTheFrequencyRounded) {
    // For a frequency of 6, 1000 / 6 = 166.7 becomes 167; cutting off the fraction would give 166.
    const int expected[] = {1000, 500, 333, 250, 200, 167, 143, 125, 111, 100};
    for (int f = 1; f <= 10; ++f)
        EXPECT_EQ(evaluation_interval_ms(f), expected[f - 1]) << f;
}

// --- Measures on posed joint sets ------------------------------------------

// Turns a point about the x axis through `pivot`, forward (towards -z) for
// positive degrees.
geometry::TVector3f pitched(geometry::TVector3f p, geometry::TVector3f pivot, double degrees) {
    // The direction holds for a point above the pivot: one unit above it, turned by 90 degrees,
    // ends one unit towards -z. A point below the pivot swings the other way, towards +z.
    const double r = degrees * std::numbers::pi / 180.0;
    const double y = p.y - pivot.y, z = p.z - pivot.z;
    return {p.x, static_cast<float>(pivot.y + y * std::cos(r) + z * std::sin(r)),
            static_cast<float>(pivot.z - y * std::sin(r) + z * std::cos(r))};
}

// Turns a point about the z axis through `pivot`, towards the subject's right
// (+x) for positive degrees.
geometry::TVector3f rolled(geometry::TVector3f p, geometry::TVector3f pivot, double degrees) {
    // As with pitched, a point above the pivot goes towards +x for positive degrees and one below
    // it towards -x.
    const double r = degrees * std::numbers::pi / 180.0;
    const double x = p.x - pivot.x, y = p.y - pivot.y;
    return {static_cast<float>(pivot.x + x * std::cos(r) + y * std::sin(r)),
            static_cast<float>(pivot.y - x * std::sin(r) + y * std::cos(r)), p.z};
}

TEST(Measures, NeckFlexionIsSignedByTheHeadAgainstTheTrunkPlane) {
    struct Case {
        double head_pitch, expected;
    };
    for (const Case c : {Case{0, 0}, Case{15, 15}, Case{35, 35}, Case{-20, -20}}) {
        // Shifting the whole body in depth must not change the angle, so each pitch is tried at
        // the origin and 2 m away from it.
        for (float depth : {0.0f, 2.0f}) {  // "Centered Skeleton" off: the worker away from the origin
            JointPositions j = posed({});
            j[joint::head] = pitched(j[joint::head], j[joint::shoulder_center], c.head_pitch);
            for (auto& q : j)
                q.z += depth;
            // The planes are taken from the joints after they have been turned and moved; planes
            // from the earlier positions would not fit the head measured against them.
            const auto planes = geometry::planos_cuerpo(j);
            EXPECT_NEAR(flexion_cuello(j, planes), c.expected, 1e-3) << c.head_pitch << " at " << depth << " m";
        }
    }
}

TEST(Measures, NeckLateralBendingIsTheHeadInTheTrunkPlane) {
    for (double bend : {0.0, 5.0, 12.0}) {
        JointPositions j = posed({});
        j[joint::head] = rolled(j[joint::head], j[joint::shoulder_center], bend);
        const auto planes = geometry::planos_cuerpo(j);
        EXPECT_NEAR(lateralizacion_cuello(j, planes), bend, 1e-3) << bend;
        // A head bent purely sideways must leave the flexion at 0, which shows that the two neck
        // angles do not mix.
        EXPECT_NEAR(flexion_cuello(j, planes), 0, 1e-3) << bend;
    }
}

TEST(Measures, ForearmAgainstTheTrunkLine) {
    for (double raise : {0.0, 60.0, 90.0, 120.0}) {
        JointPositions j = posed({});
        // Each wrist turns about the elbow of its own side. A forearm hanging along the trunk
        // counts as 0, so the angle turned is the angle expected.
        for (int wrist : {joint::wrist_left, joint::wrist_right})
            j[wrist] = pitched(j[wrist], j[wrist == joint::wrist_left ? joint::elbow_left : joint::elbow_right], raise);
        EXPECT_NEAR(flexion_antebrazo(j, Side::Left), raise, 1e-3);
        EXPECT_NEAR(flexion_antebrazo(j, Side::Right), raise, 1e-3);
    }
}

TEST(Measures, WristAgainstTheForearmInTheArmPlane) {
    for (double bend : {0.0, 10.0, 40.0}) {
        JointPositions j = posed({});
        // The forearm raised 90 degrees so that the arm spans a plane; the hand
        // bent up in it and pushed out of it, which the projection removes.
        j[joint::wrist_left] = pitched(j[joint::wrist_left], j[joint::elbow_left], 90);
        // The hand makes the same 90 degree turn about the elbow as the wrist, so it is still in
        // line with the forearm before the bend is added at the wrist.
        const geometry::TVector3f straight = pitched(j[joint::hand_left], j[joint::elbow_left], 90);
        j[joint::hand_left] = pitched(straight, j[joint::wrist_left], bend);
        // Without the projection this sideways push would give an angle above 0 even for a bend of
        // 0.
        j[joint::hand_left].x += 0.03f;
        EXPECT_NEAR(flexion_muneca(j, Side::Left), bend, 1e-2) << bend;
    }
}

// Shoulder, elbow and wrist in one line span no plane to project onto, so the sideways bend of 30
// degrees has to come through in full.
TEST(Measures, StraightArmLeavesTheWristAngleInSpace) {
    JointPositions j = posed({});
    j[joint::hand_left] = rolled(j[joint::hand_left], j[joint::wrist_left], 30);
    EXPECT_NEAR(flexion_muneca(j, Side::Left), 30, 1e-2);
}

// --- One evaluation ----------------------------------------------------------

struct Recorder : Sink {
    std::vector<std::string> log;
    // The step at which step_done throws; -1 matches no step, so by default the recorder never
    // fails.
    int throw_at_step = -1;
    void step_done(Step step, const SegmentScores& p) override {
        // Throws before anything is logged, so the failing step leaves no cells behind.
        if (static_cast<int>(step) == throw_at_step)
            throw std::runtime_error("sink failed");
        for (const Cell& c : cells_of(step, p))
            log.push_back(std::string(c.label) + "=" + c.text);
    }
    void grafica_segmento(Segment segment, int score) override {
        log.push_back("chart" + std::to_string(static_cast<int>(segment)) + "=" + std::to_string(score));
    }
};

// Makes an input with the default thresholds. Ankle cells of `0` on both sides mean equal heights,
// so the support scores 1 unless a test passes other texts.
EvaluationInput input(const JointPositions& j, std::string left = "0", std::string right = "0") {
    EvaluationInput in;
    in.joints = j;
    in.ankle_left = std::move(left);
    in.ankle_right = std::move(right);
    return in;
}

TEST(Evaluation, WritesEveryCellAndChartInOrder) {
    Recorder rec;
    SegmentScores p;
    EXPECT_EQ(resultado(input(posed({})), p, &rec), kStepCount);
    // An upright subject, arms hanging: upper arms at -8 degrees, shoulders
    // level with the shoulder centre (offset 0, above -0.03), forearms along
    // the trunk.
    const std::vector<std::string> expected = {
        "Label15=0", "Label8=1",    "Label23=0",  "Label24=0",  "Label28=0",  "Label27=0", "Label30=1",
        "chart0=1",  "Label42=0",   "Label43=1",  "Label44=0",  "Label45=0",  "Label46=0", "Label47=0",
        "Label48=1", "chart1=1",    "Label26=-8", "Label74=1",  "Label75=0",  "Label76=1", "Label77=2",
        "chart2=2",  "Label67=-8",  "Label64=1",  "Label63=0",  "Label62=1",  "Label61=2", "chart3=2",
        "Label81=0", "Label80=2",   "Label94=2",  "Label79=0",  "Label78=2",  "Label95=2", "chart4=2",
        "chart5=2",  "Label115=No", "Label143=0", "Label119=0", "Label114=1", "chart6=1",  "Label91=0"};
    EXPECT_EQ(rec.log, expected);
}

// Each side's cells and chart show that side: the right upper arm raised 45
// degrees forward, the left forearm held out forward, the left knee bent.
TEST(Evaluation, EachSidesCellsAndChartsShowThatSide) {
    JointPositions j = posed({.knee_left = 40});
    const geometry::TVector3f sh = j[joint::shoulder_right];
    const float c45 = float(0.3 * std::cos(45 * std::numbers::pi / 180)),
                s45 = float(0.3 * std::sin(45 * std::numbers::pi / 180));
    // The right upper arm keeps its length of 0.3 and points down and forward at 45 degrees.
    // Forearm and hand go on in the same direction, scaled to 0.25 and 0.07, so the right arm
    // stays straight.
    const geometry::TVector3f raise{0, -c45, -s45};
    j[joint::elbow_right] = sh + raise;
    j[joint::wrist_right] = j[joint::elbow_right] + geometry::scale(raise, 0.25 / 0.3);
    j[joint::hand_right] = j[joint::wrist_right] + geometry::scale(raise, 0.07 / 0.3);
    j[joint::wrist_left] = j[joint::elbow_left] + geometry::TVector3f{0, 0, -0.25f};
    j[joint::hand_left] = j[joint::wrist_left] + geometry::TVector3f{0, 0, -0.07f};
    Recorder rec;
    SegmentScores p;
    ASSERT_EQ(resultado(input(j), p, &rec), kStepCount);
    // Keyed by label, so the checks below do not depend on the order of the log.
    std::map<std::string, std::string> cell;
    for (const std::string& entry : rec.log) {
        const auto eq = entry.find('=');
        cell[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    EXPECT_EQ(cell["Label26"], "-8");  // left upper arm hanging
    EXPECT_EQ(cell["Label67"], "37");  // right upper arm: 45 less the 8 degree offset
    EXPECT_EQ(cell["chart2"], "2");
    // 37 degrees lies between 20 and 45 and scores 2; the shoulder elevation adds 1. The left side
    // stays at 2.
    EXPECT_EQ(cell["chart3"], "3");
    EXPECT_EQ(cell["Label79"], "90");  // left forearm across the trunk line
    EXPECT_EQ(cell["Label78"], "1");
    EXPECT_EQ(cell["Label95"], "1");
    EXPECT_EQ(cell["Label81"], "45");  // right forearm along its raised upper arm, against the trunk line
    // 45 degrees is below the 60 at which the lower score starts, hence 2 here against 1 for the
    // left forearm at 90.
    EXPECT_EQ(cell["Label80"], "2");
    EXPECT_EQ(cell["Label94"], "2");
    EXPECT_EQ(cell["Label143"], "40");
    EXPECT_EQ(cell["Label119"], "0");
}

TEST(Evaluation, LegsTakeTheWorseKneePlusSupport) {
    struct Case {
        double knee_left, knee_right;
        const char *ankle_left, *ankle_right;
        int knee_left_score, knee_right_score, support, legs;
    };
    // Only the worse knee counts, not the sum of both: knees at 35 and 61 degrees score 1 and 2,
    // and with support 1 the legs get 3. Ankle heights of 0 and 25 differ by more than 20, so the
    // second case is 2 + 2 = 4.
    const Case cases[] = {{0, 0, "0", "0", 0, 0, 1, 1},     {70, 0, "0", "25", 2, 0, 2, 4},
                          {0, 45, "0", "20", 0, 1, 1, 2},   {0, 45, "-21", "0", 0, 1, 2, 3},
                          {35, 61, "10", "10", 1, 2, 1, 3}, {29, 0, "0", "0", 0, 0, 1, 1}};
    for (const Case& c : cases) {
        SegmentScores p;
        ASSERT_EQ(
            resultado(input(posed({.knee_left = c.knee_left, .knee_right = c.knee_right}), c.ankle_left, c.ankle_right),
                      p),
            kStepCount);
        EXPECT_EQ(p.knee_left_score, c.knee_left_score) << c.knee_left;
        EXPECT_EQ(p.knee_right_score, c.knee_right_score) << c.knee_right;
        EXPECT_EQ(p.support, c.support);
        EXPECT_EQ(p.legs, c.legs);
    }
}

TEST(Evaluation, TrunkAddsLateralAndTorsionSeparately) {
    struct Case {
        Pose pose;
        int flexion, lateral, torsion, trunk;
    };
    // In the segment scores bending and twisting each add their own point, so flexion 4 with both
    // gives 6. The published score, by contrast, adds one point for the two together.
    const Case cases[] = {{{}, 1, 0, 0, 1},
                          {{.flexion = 30}, 3, 0, 0, 3},
                          {{.flexion = -10}, 2, 0, 0, 2},
                          {{.flexion = 70, .lateral = 10, .torsion = 15}, 4, 1, 1, 6},
                          {{.lateral = 10}, 1, 1, 0, 2}};
    for (const Case& c : cases) {
        SegmentScores p;
        resultado(input(posed(c.pose)), p);
        EXPECT_EQ(p.trunk_flexion_score, c.flexion) << c.pose.flexion;
        EXPECT_EQ(p.trunk_lateral_score, c.lateral) << c.pose.lateral;
        EXPECT_EQ(p.trunk_torsion_score, c.torsion) << c.pose.torsion;
        EXPECT_EQ(p.trunk, c.trunk);
    }
}

// Lateral bending and torsion each meet their own threshold.
TEST(Evaluation, TrunkLateralAndTorsionEachUseTheirOwnThreshold) {
    struct Case {
        Pose pose;
        int lateral_threshold, torsion_threshold;
        int lateral, torsion;
    };
    // The thresholds 3 and 20 lie on either side of the 7 degree pose. If the two were swapped,
    // each of these cases would give the opposite score for the angle that is posed.
    const Case cases[] = {{{.torsion = 7}, 20, 3, 0, 1},
                          {{.torsion = 7}, 3, 20, 0, 0},
                          {{.lateral = 7}, 3, 20, 1, 0},
                          {{.lateral = 7}, 20, 3, 0, 0}};
    for (const Case& c : cases) {
        EvaluationInput in = input(posed(c.pose));
        in.umbrales_reba.trunk_lateral = c.lateral_threshold;
        in.umbrales_reba.trunk_torsion = c.torsion_threshold;
        SegmentScores p;
        resultado(in, p);
        EXPECT_EQ(p.trunk_lateral_score, c.lateral) << c.lateral_threshold << " " << c.torsion_threshold;
        EXPECT_EQ(p.trunk_torsion_score, c.torsion) << c.lateral_threshold << " " << c.torsion_threshold;
    }
}

TEST(Evaluation, NeckLateralThresholdDefaultsToTen) {
    JointPositions j = posed({});
    // 5 degrees is under the default of 10 and over the 4 set below, so the same pose scores first
    // 0 and then 1.
    j[joint::head] = rolled(j[joint::head], j[joint::shoulder_center], 5);
    SegmentScores p;
    resultado(input(j), p);
    EXPECT_EQ(p.neck_lateral_score, 0);
    EvaluationInput in = input(j);
    in.umbrales_reba.neck_lateral = 4;
    // Writes into the same scores again, so the new result must replace the 0 left by the first
    // run.
    resultado(in, p);
    EXPECT_EQ(p.neck_lateral_score, 1);
    // 1 for the upright neck plus 1 for the lateral bending.
    EXPECT_EQ(p.neck, 2);
}

TEST(Evaluation, AnkleCellsWithoutNumbersStopBeforeTheLegs) {
    // The cell must be a whole number: a dash, an empty text and `12.5` are all refused, on either
    // side.
    const std::pair<const char*, const char*> cells[] = {{"-", "0"}, {"0", "-"}, {"", "0"}, {"12.5", "0"}};
    for (const auto& [left, right] : cells) {
        SegmentScores p;
        // The legs and the wrists come after the step that reads the ankle cells, so these earlier
        // values must survive the stop. The knee bent to 70 degrees would change the legs if that
        // step ran.
        p.legs = 7;  // from an earlier evaluation
        p.wrist_left = shown(33);
        Recorder rec;
        // Steps 0 to 4 are complete and step 5 is the one that stopped, so the return value is
        // both the count done and the index of the failure.
        EXPECT_EQ(resultado(input(posed({.knee_left = 70}), left, right), p, &rec), 5) << left << " " << right;
        EXPECT_EQ(p.legs, 7);
        EXPECT_EQ(p.wrist_left.text(), "33");
        EXPECT_EQ(rec.log.back(), "chart5=2");  // the left lower arm was the last thing written
    }
}

TEST(Evaluation, AFailureKeepsWhatWasWrittenBeforeIt) {
    for (int step = 0; step < kStepCount; ++step) {
        Recorder rec;
        rec.throw_at_step = step;
        SegmentScores p;
        // The exception from the sink must not leave resultado; it ends the evaluation, and the
        // index of the failing step comes back.
        EXPECT_EQ(resultado(input(posed({})), p, &rec), step);
        Recorder full;
        SegmentScores q;
        resultado(input(posed({})), q, &full);
        // What the failed run wrote is the start of what a full run writes.
        ASSERT_LE(rec.log.size(), full.log.size());
        EXPECT_TRUE(std::equal(rec.log.begin(), rec.log.end(), full.log.begin())) << step;
        // The position of a step's first label in the full log is the number of entries written
        // before that step. For step 1 this is `Label42` at index 8, after seven cells and one
        // chart.
        const auto expected_size = static_cast<std::size_t>(
            std::find_if(full.log.begin(), full.log.end(),
                         [&](const std::string& s) {
                             // One entry for each step, in step order; a changed order or first
                             // cell in the evaluation has to be followed here.
                             static const char* kFirst[] = {"Label15", "Label42",  "Label26",  "Label67",
                                                            "Label81", "Label115", "Label143", "Label91"};
                             // rfind with position 0 only tests whether the entry begins with the
                             // label.
                             return s.rfind(kFirst[step], 0) == 0;
                         }) -
            full.log.begin());
        EXPECT_EQ(rec.log.size(), expected_size) << step;
    }
}

TEST(Evaluation, UpperArmScoresAddFlexionElevationAndAbduction) {
    struct Case {
        const char* name;
        geometry::TVector3f elbow;  // left elbow from the left shoulder; forward is -z
        int flexion, abduction, score;
    };
    // The measured flexion is 8 degrees less than the posed angle: 60 gives 52 and scores 3, 100
    // gives 92 and scores 4. Out to the side the arm is 76 degrees from hanging, so 68 scores 3,
    // and abduction adds 1. The total includes 1 for the elevation, as the shoulders do not move:
    // 3 + 1 + 1 = 5.
    const Case cases[] = {{"hanging", {0, -0.3f, 0}, 1, 0, 2},
                          {"forward_60", {0, -0.15f, -0.2598f}, 3, 0, 4},
                          {"forward_100", {0, 0.0521f, -0.2954f}, 4, 0, 5},
                          {"out_to_the_side", {-0.4f, -0.1f, 0}, 3, 1, 5},
                          {"back_30", {0, -0.2598f, 0.15f}, 2, 0, 3}};
    for (const Case& c : cases) {
        JointPositions j = posed({});
        j[joint::elbow_left] = j[joint::shoulder_left] + c.elbow;
        SegmentScores p;
        resultado(input(j), p);
        EXPECT_EQ(p.upper_left.flexion_score, c.flexion) << c.name;
        EXPECT_EQ(p.upper_left.abduction_score, c.abduction) << c.name;
        EXPECT_EQ(p.upper_left.elevation_score, 1) << c.name;
        EXPECT_EQ(p.upper_left.score, c.score) << c.name;
        // Only the left elbow is moved, so the right side must keep the score of a hanging arm.
        EXPECT_EQ(p.upper_right.score, 2) << c.name;
    }
}

TEST(Evaluation, CoincidentJointsGiveNoNumberAndGoOn) {
    JointPositions j = posed({});
    // With elbow and wrist in one place the forearm has no direction and so no angle. The cell
    // shows a dash, the score falls back to 1, and the remaining steps still run.
    j[joint::elbow_left] = j[joint::wrist_left];
    SegmentScores p;
    EXPECT_EQ(resultado(input(j), p), kStepCount);
    EXPECT_EQ(p.lower_left.flexion.text(), "-");
    EXPECT_EQ(p.lower_left.score, 1);
}

}  // namespace
