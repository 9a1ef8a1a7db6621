/*
 * Drives Classifier with synthetic skeletons: posed() makes joints from angles, input_for() wraps
 * them as input, and resultado() returns the digits, texts and flags that are checked. The trunk
 * is settled before the height cells are read, then come arms, legs and load. A Classifier
 * remembers its last legs digit and hip position, so tests of kept digits and walking feed one
 * object several inputs in order, while the others use a fresh one through classify(). Threshold
 * tests first nudge a joint until the measured float equals the limit, because a computed angle
 * seldom lands on it exactly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "owas/core/classification.h"
#include "tests/owas/pose.h"

using namespace owas;
using namespace owas_test;

namespace {

// Builds a new Classifier per call, so no legs digit or hip position from an earlier posture can
// affect the result. Tests about that memory must hold their own object instead.
ClassificationResult classify(const ClassificationInput& in) {
    Classifier c;
    return c.resultado(in);
}

// --- Trunk -----------------------------------------------------------------

struct TrunkCase {
    const char* name;
    Pose pose;
    int trunk;
    std::string_view text;
};

class TrunkDigit : public ::testing::TestWithParam<TrunkCase> {};

// Two yes-or-no findings make the digit: neither gives 1, bent alone 2, lateralised or twisted
// alone 3, both together 4. The picture name is the letter T followed by that digit.
TEST_P(TrunkDigit, FollowsBentAndLateralisedOrTwisted) {
    const TrunkCase& c = GetParam();
    const ClassificationResult r = classify(input_for(posed(c.pose)));
    EXPECT_EQ(r.trunk, c.trunk);
    EXPECT_EQ(r.trunk_text, c.text);
    EXPECT_EQ(r.trunk_picture, std::string("T") + std::to_string(c.trunk));
}

// Flexion 10 with lateral 25 gives 3 and not 4, because 10 degrees does not count as bent. Flexion
// 19 with torsion 9 stays at 1: two angles short of their own thresholds do not add up to a
// finding.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrunkDigit,
    ::testing::Values(TrunkCase{"upright", {}, 1, "Straight"}, TrunkCase{"bent_30", {.flexion = 30}, 2, "Bent"},
                      TrunkCase{"lateral_25", {.lateral = 25}, 3, "Twisted/Latera."},
                      TrunkCase{"twisted_15", {.torsion = 15}, 3, "Twisted/Latera."},
                      TrunkCase{"flexion_10_lateral_25", {.flexion = 10, .lateral = 25}, 3, "Twisted/Latera."},
                      TrunkCase{"bent_and_twisted", {.flexion = 30, .torsion = 15}, 4, "Bent & twisted"},
                      TrunkCase{"slightly_bent_and_twisted", {.flexion = 19, .torsion = 9}, 1, "Straight"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Trunk, AnglesAreShownRoundedToWholeDegrees) {
    const ClassificationResult r = classify(input_for(posed({.flexion = 30.4, .lateral = 12.6})));
    // The shown values are dereferenced below, which is undefined for an empty optional, so the
    // test must stop here if one is missing.
    ASSERT_TRUE(r.flexion.shown && r.lateralisation.shown && r.torsion.shown);
    EXPECT_EQ(*r.flexion.shown, 30);
    EXPECT_EQ(*r.lateralisation.shown, 13);
    EXPECT_EQ(r.torsion.text(), "0");
}

// The member pointers choose which angle, flag and threshold a case is about, so a single test
// body serves flexion, lateralisation and torsion. They must belong together: a flag paired with
// another angle's threshold would not react to the change.
struct ExactCase {
    const char* name;
    int index;                      // joint nudged to hit the value exactly
    float geometry::TVector3f::*a;  // the two coordinates nudged
    float geometry::TVector3f::*b;
    Pose pose;
    // Must be a whole number, since thresholds are int and the test casts this value to set one.
    float exact;
    ShownAngle ClassificationResult::*angle;
    bool ClassificationResult::*flag;
    int Thresholds::*threshold;
};

class ExactThreshold : public ::testing::TestWithParam<ExactCase> {};

// Shows that the comparison is "at least": a measured 20.0 against threshold 20 sets the flag, and
// against 21 it does not. The joints stay the same for both calls, so only the threshold can make
// the difference.
TEST_P(ExactThreshold, EqualityCountsAndOneMoreDoesNot) {
    const ExactCase& c = GetParam();
    JointPositions j = posed(c.pose);
    // Measures through the classifier itself, so the value being hit is the very float it will
    // compare. A separate calculation could round differently and miss equality by a bit.
    auto measure = [&](const JointPositions& joints) {
        const ClassificationResult r = classify(input_for(joints));
        return (r.*c.angle).degrees;
    };
    // Without an exact hit the checks below would say nothing about equality, so the test ends
    // here.
    ASSERT_TRUE(nudge_until(j, c.index, c.a, c.b, measure, c.exact));

    ClassificationInput in = input_for(j);
    in.thresholds.*c.threshold = static_cast<int>(c.exact);
    EXPECT_TRUE(classify(in).*c.flag);
    in.thresholds.*c.threshold = static_cast<int>(c.exact) + 1;
    EXPECT_FALSE(classify(in).*c.flag);
}

// Torsion is tested at 0 degrees against threshold 0: even an untwisted trunk then counts as
// twisted, and threshold 1 clears it.
INSTANTIATE_TEST_SUITE_P(Cases, ExactThreshold,
                         ::testing::Values(ExactCase{"flexion_20_is_bent",
                                                     joint::shoulder_center,
                                                     &geometry::TVector3f::y,
                                                     &geometry::TVector3f::z,
                                                     {.flexion = 20},
                                                     20.0f,
                                                     &ClassificationResult::flexion,
                                                     &ClassificationResult::bent,
                                                     &Thresholds::trunk_straight},
                                           ExactCase{"lateralisation_20_is_lateralised",
                                                     joint::shoulder_left,
                                                     &geometry::TVector3f::x,
                                                     &geometry::TVector3f::y,
                                                     {.lateral = 20},
                                                     20.0f,
                                                     &ClassificationResult::lateralisation,
                                                     &ClassificationResult::lateralised,
                                                     &Thresholds::lateralisation},
                                           ExactCase{"torsion_0_is_twisted_at_threshold_0",
                                                     joint::shoulder_right,
                                                     &geometry::TVector3f::x,
                                                     &geometry::TVector3f::z,
                                                     {},
                                                     0.0f,
                                                     &ClassificationResult::torsion,
                                                     &ClassificationResult::twisted,
                                                     &Thresholds::torsion}),
                         [](const auto& p) { return std::string(p.param.name); });

// With the cosine rounded to single precision no pair of segments measures
// exactly 10.0 degrees; the default torsion threshold is checked either side.
TEST(Trunk, DefaultTorsionThresholdSitsAtTenDegrees) {
    const ClassificationResult below = classify(input_for(posed({.torsion = 9.999})));
    const ClassificationResult above = classify(input_for(posed({.torsion = 10.001})));
    // Confirms that the thousandth of a degree survives the float arithmetic, so the two poses
    // really lie on opposite sides of 10 before their digits, 1 and 3, are compared.
    ASSERT_LT(below.torsion.degrees, 10.0f);
    ASSERT_GE(above.torsion.degrees, 10.0f);
    EXPECT_EQ(below.trunk, 1);
    EXPECT_EQ(above.trunk, 3);
}

// --- Arms ------------------------------------------------------------------

struct ArmsCase {
    const char* name;
    // Heights are given as table texts in millimetres, the form in which the classifier receives
    // them.
    const char *shoulder_left, *elbow_left, *shoulder_right, *elbow_right;
    int arms;
    std::string_view left_text, right_text;
};

class ArmsDigit : public ::testing::TestWithParam<ArmsCase> {};

// The digit is 1 plus the number of elbows above their own shoulder. An elbow at 1450 beside a
// shoulder at 1450 is still below, and 1451 is above.
TEST_P(ArmsDigit, CountsElbowsStrictlyAboveTheirShoulders) {
    const ArmsCase& c = GetParam();
    ClassificationInput in = input_for(posed({}));
    // The four cells replace the heights that came with the upright pose, so the joints stay the
    // same from case to case and only the texts change the digit.
    in.heights.shoulder_left = c.shoulder_left;
    in.heights.elbow_left = c.elbow_left;
    in.heights.shoulder_right = c.shoulder_right;
    in.heights.elbow_right = c.elbow_right;
    const ClassificationResult r = classify(in);
    EXPECT_EQ(r.arms, c.arms);
    EXPECT_EQ(r.left_arm_text, c.left_text);
    EXPECT_EQ(r.right_arm_text, c.right_text);
    EXPECT_EQ(r.arms_picture, std::string("A") + std::to_string(c.arms));
}

// The negative case shows that numbers are compared and not texts: -10 is above -20, whereas as
// strings "-10" sorts before "-20". The last three cases give the shoulders different heights, so
// testing an elbow against the other side's shoulder would change the digit or the texts.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArmsDigit,
    ::testing::Values(
        ArmsCase{"both_down", "1450", "1150", "1450", "1150", 1, "Below should.", "Below should."},
        ArmsCase{"elbow_level_with_shoulder", "1450", "1450", "1450", "1450", 1, "Below should.", "Below should."},
        ArmsCase{"left_one_mm_above", "1450", "1451", "1450", "1150", 2, "Above should.", "Below should."},
        ArmsCase{"right_above", "1450", "1150", "1450", "1600", 2, "Below should.", "Above should."},
        ArmsCase{"both_above", "1450", "1700", "1450", "1600", 3, "Above should.", "Above should."},
        ArmsCase{"negative_heights", "-20", "-10", "-20", "-30", 2, "Above should.", "Below should."},
        // Shoulders at different heights: each elbow against its own shoulder.
        ArmsCase{"right_above_its_low_shoulder", "1500", "1150", "1400", "1450", 2, "Below should.", "Above should."},
        ArmsCase{"left_above_its_low_shoulder", "1400", "1450", "1500", "1150", 2, "Above should.", "Below should."},
        ArmsCase{"right_below_its_high_shoulder", "1400", "1150", "1500", "1450", 1, "Below should.", "Below should."}),
    [](const auto& p) { return std::string(p.param.name); });

// --- A height cell without an integer ---------------------------------------

class CellWithoutInteger : public ::testing::TestWithParam<std::string TableHeights::*> {};

// One cell at a time, chosen by member pointer, is replaced by a dash. The trunk result must
// survive, the later digits must be 0, and the classifier's memory must stay as the previous call
// left it.
TEST_P(CellWithoutInteger, StopsAfterTheTrunk) {
    Classifier c;
    // Bent knees leave digit 4 in memory, which differs from the initial 2, so an untouched memory
    // can be told from a reset one.
    ClassificationInput first = input_for(posed({.knee_left = 40, .knee_right = 40}));
    first.hip_runtime = {0.5f, 0.9f, 2.0f};
    ASSERT_EQ(c.resultado(first).legs, 4);

    ClassificationInput in = input_for(posed({.flexion = 30}));
    in.heights.*GetParam() = "-";
    // The hip is moved by a metre so that recording it by mistake would show as 150 in place of
    // 50.
    in.hip_runtime = {1.5f, 0.9f, 2.0f};
    const ClassificationResult r = c.resultado(in);
    EXPECT_TRUE(r.stopped_at_arms);
    EXPECT_EQ(r.trunk, 2);
    EXPECT_EQ(r.trunk_text, "Bent");
    EXPECT_EQ(r.arms, 0);
    EXPECT_EQ(r.legs, 0);
    EXPECT_EQ(r.load, 0);
    // Nothing after the trunk has run: legs digit and hip position are those
    // of the previous classification.
    EXPECT_EQ(c.last_legs(), 4);
    EXPECT_EQ(c.cadera_anterior(), (std::array<int, 3>{50, 90, 200}));
}

// The foot cells serve only the legs digit, yet a dash in one of them also leaves the arms digit
// at 0. The six cells must therefore be readable before the arms are classified.
INSTANTIATE_TEST_SUITE_P(AnyOfTheSix, CellWithoutInteger,
                         ::testing::Values(&TableHeights::shoulder_left, &TableHeights::elbow_left,
                                           &TableHeights::shoulder_right, &TableHeights::elbow_right,
                                           &TableHeights::foot_left, &TableHeights::foot_right));

struct ParseCase {
    const char* text;
    std::optional<int> value;
};

class TableInteger : public ::testing::TestWithParam<ParseCase> {};

// The whole text has to be a number: one optional sign, then digits. A leading space, a trailing
// letter or a decimal point gives no value instead of the part that could be read, so "12a" is not
// 12.
TEST_P(TableInteger, ReadsWholeDecimalTextsOnly) {
    EXPECT_EQ(parse_table_integer(GetParam().text), GetParam().value) << GetParam().text;
}

// "0" must give the value 0 and not an empty result, since zero is a valid height. 2147483647 is
// the largest 32-bit int; one more gives no value rather than wrapping to a negative height.
INSTANTIATE_TEST_SUITE_P(Cases, TableInteger,
                         ::testing::Values(ParseCase{"1450", 1450}, ParseCase{"-3", -3}, ParseCase{"+7", 7},
                                           ParseCase{"0", 0}, ParseCase{"-", std::nullopt}, ParseCase{"", std::nullopt},
                                           ParseCase{"12a", std::nullopt}, ParseCase{" 12", std::nullopt},
                                           ParseCase{"1.5", std::nullopt}, ParseCase{"+-1", std::nullopt},
                                           ParseCase{"2147483647", 2147483647}, ParseCase{"2147483648", std::nullopt}));

// --- Support and knees -----------------------------------------------------

struct LegsCase {
    const char* name;
    Pose pose;
    const char *foot_left, *foot_right;
    // Given in centimetres while the foot heights are in millimetres, so the classifier has to
    // scale by ten before comparing.
    int feet_cm;
    int legs;
};

class LegsDigit : public ::testing::TestWithParam<LegsCase> {};

// Support is unilateral when the foot heights differ by more than the threshold: with 5 cm, a gap
// of 50 mm is still bilateral and 51 mm is not. The knees then decide between the digits left by
// that choice.
TEST_P(LegsDigit, FromSupportAndKnees) {
    const LegsCase& c = GetParam();
    ClassificationInput in = input_for(posed(c.pose));
    in.heights.foot_left = c.foot_left;
    in.heights.foot_right = c.foot_right;
    in.thresholds.feet_cm = c.feet_cm;
    const ClassificationResult r = classify(in);
    EXPECT_EQ(r.legs, c.legs);
    EXPECT_EQ(r.legs_text, legs_text(c.legs));
    EXPECT_EQ(r.legs_picture, std::string("L") + std::to_string(c.legs));
}

// With level feet, two straight knees give 2 and two bent ones 4; with one foot up, a straight
// knee on either side gives 3 and two bent ones 5. Kneeling needs both lower legs past 65 degrees
// and overrides support, so 90 and 66 with feet 80 mm apart still give 6, while 70 and 40 give 4.
// The gap ignores sign: 31 and -20 are 51 mm apart.
INSTANTIATE_TEST_SUITE_P(
    Cases, LegsDigit,
    ::testing::Values(LegsCase{"upright", {}, "0", "0", 5, 2},
                      LegsCase{"feet_50_mm_apart_is_bilateral", {}, "0", "50", 5, 2},
                      LegsCase{"feet_51_mm_apart_is_unilateral", {}, "0", "51", 5, 3},
                      LegsCase{"gap_measured_either_way", {}, "31", "-20", 5, 3},
                      LegsCase{"threshold_in_centimetres", {}, "0", "11", 1, 3},
                      LegsCase{"both_knees_bent", {.knee_left = 40, .knee_right = 40}, "0", "0", 5, 4},
                      LegsCase{"one_foot_up_both_bent", {.knee_left = 40, .knee_right = 40}, "0", "100", 5, 5},
                      LegsCase{"one_foot_up_left_straight", {.knee_right = 40}, "0", "100", 5, 3},
                      LegsCase{"one_foot_up_right_straight", {.knee_left = 40}, "100", "0", 5, 3},
                      LegsCase{"kneeling", {.knee_left = 70, .knee_right = 70}, "0", "0", 5, 6},
                      LegsCase{"kneeling_on_one_foot_up", {.knee_left = 90, .knee_right = 66}, "0", "80", 5, 6},
                      LegsCase{"only_one_lower_leg_past_65", {.knee_left = 70, .knee_right = 40}, "0", "0", 5, 4},
                      LegsCase{"lower_legs_at_60_not_kneeling", {.knee_left = 60, .knee_right = 60}, "0", "0", 5, 4}),
    [](const auto& p) { return std::string(p.param.name); });

// A flexion of 30 is a knee angle of 180 - 30 = 150. At a threshold of 150 the knee is bent,
// because straight means strictly above; lowering the threshold to 149 makes the same joints
// straight and moves the digit from 4 to 2.
TEST(Legs, KneeAtExactlyTheThresholdIsBent) {
    JointPositions j = posed({.knee_left = 30, .knee_right = 30});
    ASSERT_TRUE(nudge_until(
        j, joint::ankle_left, &geometry::TVector3f::y, &geometry::TVector3f::z,
        [](const JointPositions& p) { return classify(input_for(p)).knee_left; }, 150.0f));
    // Mirrors the nudged ankle by negating x, so the right knee has the same angle without a
    // second search. If only the left were exact, the digit would depend on an uncontrolled right
    // knee.
    j[joint::ankle_right] = {-j[joint::ankle_left].x, j[joint::ankle_left].y, j[joint::ankle_left].z};

    ClassificationInput in = input_for(j);
    ClassificationResult r = classify(in);
    ASSERT_EQ(r.knee_right, 150.0f);
    EXPECT_FALSE(r.knee_left_straight);
    EXPECT_EQ(r.legs, 4);

    in.thresholds.knee_straight = 149;
    r = classify(in);
    EXPECT_TRUE(r.knee_left_straight && r.knee_right_straight);
    EXPECT_EQ(r.legs, 2);
}

struct KeptCase {
    const char* name;
    Pose before;
    int legs_before;
    bool walked = false;  // the hip centre moved 25 cm in 200 ms before
};

class OneKneeBentOnBothFeet : public ::testing::TestWithParam<KeptCase> {};

// On level feet, digit 2 needs both knees straight and digit 4 both bent, so one bent knee fits
// neither and the previous digit is returned with legs_kept set. The three poses run on one
// classifier, which also shows that a kept digit can be kept again.
TEST_P(OneKneeBentOnBothFeet, KeepsThePreviousLegsDigit) {
    Classifier c;
    ClassificationInput before = input_for(posed(GetParam().before));
    // Walking takes two calls: this first one only records the hip at 10 cm, and the call in the
    // assertion below sees it at 35 cm and yields 7.
    if (GetParam().walked) {
        before.hip_runtime = {0.10f, 0.90f, 2.0f};
        c.resultado(before);
        before.hip_runtime = {0.35f, 0.90f, 2.0f};
    }
    ASSERT_EQ(c.resultado(before).legs, GetParam().legs_before);
    for (const Pose p : {Pose{.knee_right = 40}, Pose{.knee_left = 40}, Pose{.knee_left = 70}}) {
        ClassificationInput in = input_for(posed(p));
        // Reusing the last hip position gives zero speed. Otherwise the walking rule could set 7
        // by itself and hide whether the digit had been kept.
        in.hip_runtime = before.hip_runtime;  // standing still
        const ClassificationResult r = c.resultado(in);
        EXPECT_TRUE(r.legs_kept);
        EXPECT_EQ(r.legs, GetParam().legs_before);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OneKneeBentOnBothFeet,
    ::testing::Values(KeptCase{"after_straight", {}, 2},
                      KeptCase{"after_both_bent", {.knee_left = 40, .knee_right = 40}, 4},
                      KeptCase{"after_kneeling", {.knee_left = 70, .knee_right = 70}, 6},
                      KeptCase{"after_walking", {}, 7, true},
                      KeptCase{"after_walking_on_bent_knees", {.knee_left = 40, .knee_right = 40}, 7, true}),
    [](const auto& p) { return std::string(p.param.name); });

// Each lower leg's angle from upright is exactly 65 degrees: not kneeling,
// the comparison is strictly greater; a hair more on both legs kneels.
TEST(Legs, LowerLegsAtExactlySixtyFiveDegreesAreNotKneeling) {
    // Measures the ankle-to-knee line against the vertical directly with the geometry functions,
    // as the kneeling result is only a flag and offers no number to nudge towards 65.
    auto lower_leg = [](const JointPositions& p, int ankle, int knee) {
        return geometry::anguloentrerectas(p[static_cast<std::size_t>(ankle)], p[static_cast<std::size_t>(knee)], {},
                                           geometry::kVertical);
    };
    JointPositions j = posed({.knee_left = 65, .knee_right = 65});
    ASSERT_TRUE(nudge_until(
        j, joint::ankle_left, &geometry::TVector3f::y, &geometry::TVector3f::z,
        [&](const JointPositions& p) { return lower_leg(p, joint::ankle_left, joint::knee_left); }, 65.0f));
    j[joint::ankle_right] = {-j[joint::ankle_left].x, j[joint::ankle_left].y, j[joint::ankle_left].z};
    // Checks that mirroring kept the angle exact; with one leg a bit under 65 the test would pass
    // without touching the limit.
    ASSERT_EQ(lower_leg(j, joint::ankle_right, joint::knee_right), 65.0f);
    const ClassificationResult at = classify(input_for(j));
    EXPECT_FALSE(at.kneeling);
    EXPECT_EQ(at.legs, 4);

    const JointPositions past = posed({.knee_left = 65.01, .knee_right = 65.01});
    // Makes sure that the extra hundredth of a degree is still there after rounding to float.
    ASSERT_GT(lower_leg(past, joint::ankle_left, joint::knee_left), 65.0f);
    const ClassificationResult above = classify(input_for(past));
    EXPECT_TRUE(above.kneeling);
    EXPECT_EQ(above.legs, 6);
}

TEST(Legs, OneKneeBentAtTheFirstClassificationGivesBothLegsStraight) {
    Classifier c;
    const ClassificationResult r = c.resultado(input_for(posed({.knee_right = 40})));
    EXPECT_TRUE(r.legs_kept);
    // Checked against the constant and then against the literal 2, so changing the initial digit
    // fails here even though the classifier and its constant still agree.
    EXPECT_EQ(r.legs, Classifier::kInitialLegs);
    EXPECT_EQ(r.legs, 2);
}

// --- Walking ---------------------------------------------------------------

struct WalkCase {
    const char* name;
    // Hip centre in metres at two successive classifications, interval_ms apart.
    geometry::TVector3f before, now;
    int interval_ms;
    Pose pose;
    int legs;
};

class Walking : public ::testing::TestWithParam<WalkCase> {};

// The first call only stores the position; the second divides the distance by the interval. 25 cm
// in 200 ms is 125 cm/s and gives 7, 15 cm in the same time is 75 cm/s and leaves the posture
// digit, and 25 cm in a whole second is only 25 cm/s.
TEST_P(Walking, OverridesWhenTheHipMovesFasterThanOneMetrePerSecond) {
    const WalkCase& c = GetParam();
    Classifier classifier;
    ClassificationInput in = input_for(posed(c.pose));
    in.interval_ms = c.interval_ms;
    in.hip_runtime = c.before;
    classifier.resultado(in);
    in.hip_runtime = c.now;
    EXPECT_EQ(classifier.resultado(in).legs, c.legs);
}

// A stored x or y of 0 stands for "no previous position": 0.004 m is 0.4 cm, is stored as 0, and
// so a jump of almost 90 cm is ignored. A stored z of 0 does not have this effect, and 30 cm in
// 200 ms still gives 7. The comparison is strict, and only the stored position is rounded: 25.4 cm
// in 250 ms is 101.6 cm/s and walks, while a rounded 25 cm would be exactly 100 and would not.
INSTANTIATE_TEST_SUITE_P(
    Cases, Walking,
    ::testing::Values(WalkCase{"25_cm_in_200_ms", {0.10f, 0.90f, 2.0f}, {0.35f, 0.90f, 2.0f}, 200, {}, 7},
                      WalkCase{"walking_beats_kneeling",
                               {0.10f, 0.90f, 2.0f},
                               {0.10f, 0.90f, 2.25f},
                               200,
                               {.knee_left = 70, .knee_right = 70},
                               7},
                      WalkCase{"15_cm_in_200_ms", {0.10f, 0.90f, 2.0f}, {0.25f, 0.90f, 2.0f}, 200, {}, 2},
                      WalkCase{"25_cm_in_a_second", {0.10f, 0.90f, 2.0f}, {0.35f, 0.90f, 2.0f}, 1000, {}, 2},
                      WalkCase{"previous_x_rounds_to_zero", {0.004f, 0.90f, 2.0f}, {0.9f, 0.90f, 2.0f}, 200, {}, 2},
                      WalkCase{"previous_y_zero", {0.10f, 0.0f, 2.0f}, {0.9f, 0.5f, 2.0f}, 200, {}, 2},
                      WalkCase{"previous_z_zero_still_tests", {0.10f, 0.90f, 0.0f}, {0.10f, 0.90f, 0.3f}, 200, {}, 7},
                      // 25 cm in 250 ms is exactly 100 cm/s: not faster than 100.
                      WalkCase{"exactly_100_cm_s", {0.5f, 1.0f, 2.0f}, {0.5f, 1.0f, 2.25f}, 250, {}, 2},
                      WalkCase{"just_over_100_cm_s", {0.5f, 1.0f, 2.0f}, {0.5f, 1.0f, 2.2504f}, 250, {}, 7},
                      // 25.4 cm: rounding the current position first would make it 25.
                      WalkCase{"current_position_not_rounded", {0.5f, 1.0f, 2.0f}, {0.5f, 1.0f, 2.254f}, 250, {}, 7}),
    [](const auto& p) { return std::string(p.param.name); });

// The stored position is whole centimetres from metres times 100. 0.125 is exact in binary, so x
// is a true half and tells rounding to even (12) from rounding away from zero (13). A hip within
// half a centimetre of the axis is stored as 0.
TEST(Walking, HipPositionIsRecordedInWholeCentimetres) {
    Classifier c;
    ClassificationInput in = input_for(posed({}));
    in.hip_runtime = {0.125f, -0.005f, 2.3449f};
    c.resultado(in);
    // 12.5 -> 12 (halves to even), -0.49999 -> 0, 234.49 -> 234.
    EXPECT_EQ(c.cadera_anterior(), (std::array<int, 3>{12, 0, 234}));
}

// After forget_previous_hip() a jump of 50 cm is not judged, but the new position is still stored.
// The next jump of 50 cm is measured from there and gives 7, so forgetting costs exactly one
// walking test.
TEST(Walking, SwitchClickMakesTheNextClassificationOnlyRecord) {
    Classifier c;
    ClassificationInput in = input_for(posed({}));
    in.hip_runtime = {0.10f, 0.90f, 2.0f};
    c.resultado(in);
    c.forget_previous_hip();
    in.hip_runtime = {0.60f, 0.90f, 2.0f};
    EXPECT_EQ(c.resultado(in).legs, 2);
    EXPECT_EQ(c.cadera_anterior(), (std::array<int, 3>{60, 90, 200}));
    in.hip_runtime = {1.10f, 0.90f, 2.0f};
    EXPECT_EQ(c.resultado(in).legs, 7);
}

// --- Load ------------------------------------------------------------------

TEST(Load, DigitIsTheItemIndexPlusOne) {
    ClassificationInput in = input_for(posed({}));
    for (int index : {0, 1, 2}) {
        in.load_index = index;
        EXPECT_EQ(classify(in).load, index + 1);
    }
    in.load_index = -1;  // no item selected
    // Adding one to an index of -1 would give load 0, a digit for which categoria_owas has no
    // category, so a missing selection counts as the first item.
    EXPECT_EQ(classify(in).load, 1);
}

// --- Not-a-number measures -------------------------------------------------

TEST(NotANumber, JointsAllAtTheOriginClassifyWithinTheTables) {
    ClassificationInput in;  // every joint at (0, 0, 0), as before the first skeleton
    // Heights are derived from the same zero joints, so the cells hold integers and the
    // classification runs on past the trunk.
    in.heights = heights_of(in.joints);
    const ClassificationResult r = classify(in);
    // Segments between coinciding joints have no length and so no direction, which makes the angle
    // NaN. Comparisons with NaN are false, so none of the trunk flags is set and the digit falls
    // to 1. The text is a dash, not a number.
    EXPECT_TRUE(std::isnan(r.flexion.degrees));
    EXPECT_EQ(r.flexion.text(), "-");
    EXPECT_FALSE(r.bent || r.lateralised || r.twisted);
    EXPECT_EQ(r.trunk, 1);
    // Elbows and shoulders share one height, and level does not count as above.
    EXPECT_EQ(r.arms, 1);
    // Neither knee angle can be computed: the legs digit is kept.
    EXPECT_FALSE(r.knee_left_straight || r.knee_right_straight);
    EXPECT_FALSE(r.kneeling);
    EXPECT_TRUE(r.legs_kept);
    EXPECT_EQ(r.legs, Classifier::kInitialLegs);
}

// A knee angle that cannot be computed (knee on the hip) is read both ways:
// the digit stands when both readings give it, otherwise the previous digit
// (6, kneeling, here) is kept.
struct UnknownKneeCase {
    const char* name;
    bool both_unknown;
    // Has no effect when both_unknown is set, because the right knee is then moved onto its hip as
    // well.
    double other_knee;  // flexion of the other knee, degrees
    bool unilateral;
    int legs;
};

class UnknownKnee : public ::testing::TestWithParam<UnknownKneeCase> {};

// Starts from 6, a digit that these poses do not produce themselves, so getting 6 back means that
// the previous digit was kept. That is why legs_kept is expected exactly when the digit is 6.
TEST_P(UnknownKnee, GivesTheDigitBothReadingsAgreeOnOrKeepsThePrevious) {
    const UnknownKneeCase& c = GetParam();
    Classifier classifier;
    ASSERT_EQ(classifier.resultado(input_for(posed({.knee_left = 70, .knee_right = 70}))).legs, 6);
    JointPositions j = posed({.knee_right = c.other_knee});
    // With the knee on the hip the thigh has zero length, so the knee angle is NaN while the lower
    // leg still has a direction.
    j[joint::knee_left] = j[joint::hip_left];
    if (c.both_unknown)
        j[joint::knee_right] = j[joint::hip_right];
    ClassificationInput in = input_for(j);
    in.heights.foot_right = c.unilateral ? "100" : "0";
    const ClassificationResult r = classifier.resultado(in);
    ASSERT_TRUE(std::isnan(r.knee_left));
    EXPECT_EQ(r.legs, c.legs);
    EXPECT_EQ(r.legs_kept, c.legs == 6);
}

// With one foot up and the other knee straight, both readings give 3, so 3 stands. With the other
// knee bent they give 3 and 5, and the previous digit is kept. On level feet one of the readings
// is always a single bent knee, which has no digit of its own, so the result is kept there too.
INSTANTIATE_TEST_SUITE_P(Cases, UnknownKnee,
                         ::testing::Values(UnknownKneeCase{"feet_level_other_straight", false, 0, false, 6},
                                           UnknownKneeCase{"feet_level_other_bent", false, 40, false, 6},
                                           UnknownKneeCase{"one_foot_up_other_straight", false, 0, true, 3},
                                           UnknownKneeCase{"one_foot_up_other_bent", false, 40, true, 6},
                                           UnknownKneeCase{"both_unknown_feet_level", true, 0, false, 6},
                                           UnknownKneeCase{"both_unknown_one_foot_up", true, 0, true, 6}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(NotANumber, HipPositionSkipsTheWalkingTestAndRecordsZero) {
    Classifier c;
    ClassificationInput in = input_for(posed({}));
    in.hip_runtime = {0.10f, 0.90f, 2.0f};
    c.resultado(in);
    in.hip_runtime = {std::numeric_limits<float>::quiet_NaN(), 0.90f, 2.0f};
    const ClassificationResult r = c.resultado(in);
    EXPECT_EQ(r.legs, 2);
    // A stored x of 0 also means "no previous position", so the next call does not compare against
    // a NaN.
    EXPECT_EQ(c.cadera_anterior()[0], 0);
}

// A hip coordinate that is not a number or does not fit 32 bits in
// centimetres is no position: no walking test now, and the next
// classification only records, whichever coordinate it was.
struct BadHipCase {
    const char* name;
    float geometry::TVector3f::*coordinate;
    float value;
};

class BadHipPosition : public ::testing::TestWithParam<BadHipCase> {};

// Runs in three steps: the bad position gives no speed, the return to the old place only records,
// and a further move of 25 cm gives 7 again. The middle step matters, since a return measured
// against a leftover value would look like walking.
TEST_P(BadHipPosition, SkipsTheNextWalkingTest) {
    Classifier c;
    ClassificationInput in = input_for(posed({}));
    const geometry::TVector3f still{0.10f, 0.90f, 2.0f};
    in.hip_runtime = still;
    c.resultado(in);
    in.hip_runtime.*GetParam().coordinate = GetParam().value;
    const ClassificationResult bad = c.resultado(in);
    // An empty speed means that the walking test did not run, which is different from a speed of
    // zero.
    EXPECT_FALSE(bad.speed_cm_s.has_value());
    EXPECT_EQ(bad.legs, 2);
    // All three coordinates are cleared, not just the bad one. A zero in z alone would not stop
    // the next walking test, so a bad z has to clear x and y as well.
    EXPECT_EQ(c.cadera_anterior(), (std::array<int, 3>{0, 0, 0}));

    in.hip_runtime = still;  // standing where it stood
    const ClassificationResult next = c.resultado(in);
    EXPECT_FALSE(next.speed_cm_s.has_value());
    EXPECT_EQ(next.legs, 2);
    in.hip_runtime.x += 0.25f;  // and the test runs again after that
    EXPECT_EQ(c.resultado(in).legs, 7);
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The last two values overflow only after conversion to centimetres: 3.0e7 m is 3.0e9 cm, above
// 2147483647, and -2.2e7 m is -2.2e9 cm, below -2147483648. As metres both would fit into 32 bits.
INSTANTIATE_TEST_SUITE_P(Cases, BadHipPosition,
                         ::testing::Values(BadHipCase{"x_nan", &geometry::TVector3f::x, kNaN},
                                           BadHipCase{"y_nan", &geometry::TVector3f::y, kNaN},
                                           BadHipCase{"z_nan", &geometry::TVector3f::z, kNaN},
                                           BadHipCase{"z_infinite", &geometry::TVector3f::z, -kInf},
                                           BadHipCase{"z_beyond_32_bits", &geometry::TVector3f::z, 3.0e7f},
                                           BadHipCase{"x_beyond_32_bits", &geometry::TVector3f::x, -2.2e7f}),
                         [](const auto& p) { return std::string(p.param.name); });

// The frontal trunk grid sits at the height of the shoulder centre and the sagittal one at that of
// the hip centre. These heights differ in the pose, so swapping the two joints would fail.
TEST(Planes, ResultCarriesTheGridPlacements) {
    const JointPositions j = posed({.flexion = 30});
    const ClassificationResult r = classify(input_for(j));
    EXPECT_FLOAT_EQ(r.planes.grids.troncofrontal.position.y, j[joint::shoulder_center].y);
    EXPECT_FLOAT_EQ(r.planes.grids.sagital.position.y, j[joint::hip_center].y);
}

}  // namespace
