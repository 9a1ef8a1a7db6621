/*
 * Feeds made-up skeleton frames through the smoother and checks where the right hand comes out.
 * The smoother keeps history from frame to frame, so each test makes its own and the order of
 * calls is the motion being tested. Most tests first hold the hand still to settle that history,
 * then move it and measure how far the output lags, strays or leads. The remaining ones check when
 * the history is dropped and how odd parameters are treated.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "recording/skeleton_smoother.h"

namespace {

// Converted once here, so that joints can index arrays without a cast at each use.
constexpr auto kHand = static_cast<std::size_t>(NUI_SKELETON_POSITION_HAND_RIGHT);
constexpr auto kHead = static_cast<std::size_t>(NUI_SKELETON_POSITION_HEAD);

// Slot 0 tracked, every joint at p except the right hand at hand.
NUI_SKELETON_FRAME frame_with(const Vector4& hand, DWORD tracking_id = 7,
                              NUI_SKELETON_POSITION_TRACKING_STATE hand_state = NUI_SKELETON_POSITION_TRACKED) {
    // Only slot 0 is filled in; the other slots stay as the frame type creates them.
    NUI_SKELETON_FRAME f;
    NUI_SKELETON_DATA& d = f.SkeletonData[0];
    d.eTrackingState = NUI_SKELETON_TRACKED;
    d.dwTrackingID = tracking_id;
    for (std::size_t j = 0; j < NUI_SKELETON_POSITION_COUNT; ++j) {
        d.SkeletonPositions[j] = {0.0f, 0.5f, 2.0f, 1.0f};
        d.eSkeletonPositionTrackingState[j] = NUI_SKELETON_POSITION_TRACKED;
    }
    // Must come after the loop, which writes every joint, the hand included.
    d.SkeletonPositions[kHand] = hand;
    d.eSkeletonPositionTrackingState[kHand] = hand_state;
    return f;
}

// Distance in space; the fourth component, w, is left out.
float distance(const Vector4& a, const Vector4& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

Vector4 smoothed_hand(recording::SkeletonSmoother& s, const Vector4& raw, DWORD id = 7,
                      NUI_SKELETON_POSITION_TRACKING_STATE state = NUI_SKELETON_POSITION_TRACKED,
                      const NUI_TRANSFORM_SMOOTH_PARAMETERS& p = {}) {
    // One call is one frame in time: s carries the history on, so calls with the same id form one
    // motion. The smoother changes the frame in place, and the hand is read back from it.
    NUI_SKELETON_FRAME f = frame_with(raw, id, state);
    s.smooth(f, p);
    return f.SkeletonData[0].SkeletonPositions[kHand];
}

// The two rest positions are 0.3 apart in x, well beyond the default jitter radius, so going from
// one to the other counts as movement and not as jitter.
const Vector4 kStart{0.0f, 0.0f, 2.0f, 1.0f};
const Vector4 kEnd{0.3f, 0.0f, 2.0f, 1.0f};

TEST(SkeletonSmoother, AStepConvergesWithoutStrayingPastTheDeviationRadius) {
    recording::SkeletonSmoother s;
    const NUI_TRANSFORM_SMOOTH_PARAMETERS p;
    // Fills the history at rest, so that what follows is the answer to the step alone.
    for (int i = 0; i < 10; ++i)
        smoothed_hand(s, kStart);
    Vector4 out;
    for (int i = 0; i < 60; ++i) {
        out = smoothed_hand(s, kEnd);
        // Checked on every frame, not just at the end, as the lag is largest right after the step.
        // The small addition allows for float rounding.
        EXPECT_LE(distance(out, kEnd), p.fMaxDeviationRadius + 1e-5f) << "frame " << i;
    }
    // Staying within the radius is not enough: after 60 frames at rest the remaining lag must be
    // gone.
    EXPECT_LT(distance(out, kEnd), 0.001f);
}

TEST(SkeletonSmoother, JitterWithinTheRadiusIsDamped) {
    recording::SkeletonSmoother s;
    const float amplitude = 0.01f;  // well inside the default 5 cm jitter radius
    float largest = 0.0f;
    // The hand flips between +0.01 and -0.01 around the start on each frame.
    for (int i = 0; i < 60; ++i) {
        const float offset = (i % 2 == 0) ? amplitude : -amplitude;
        const Vector4 out = smoothed_hand(s, {kStart.x + offset, kStart.y, kStart.z, 1.0f});
        // The first 20 frames are left out, because the filter is still settling then.
        if (i >= 20)
            largest = std::max(largest, std::fabs(out.x - kStart.x));
    }
    // The largest swing left must be under half of what went in, 0.005.
    EXPECT_LT(largest, amplitude * 0.5f);
}

TEST(SkeletonSmoother, InferredJointsMayStrayTwiceAsFar) {
    recording::SkeletonSmoother tracked;
    recording::SkeletonSmoother inferred;
    // Heavy smoothing makes the hand lag far behind the 0.3 step, so the last value, the 0.04
    // deviation radius, decides how far it may stray.
    const NUI_TRANSFORM_SMOOTH_PARAMETERS p{0.9f, 0.5f, 0.5f, 0.05f, 0.04f};
    float tracked_most = 0.0f;
    float inferred_most = 0.0f;
    for (int i = 0; i < 5; ++i) {
        // Both smoothers get the same positions and parameters; only the hand's tracking state
        // differs.
        smoothed_hand(tracked, kStart, 7, NUI_SKELETON_POSITION_TRACKED, p);
        smoothed_hand(inferred, kStart, 7, NUI_SKELETON_POSITION_INFERRED, p);
    }
    for (int i = 0; i < 5; ++i) {
        tracked_most =
            std::max(tracked_most, distance(smoothed_hand(tracked, kEnd, 7, NUI_SKELETON_POSITION_TRACKED, p), kEnd));
        inferred_most = std::max(inferred_most,
                                 distance(smoothed_hand(inferred, kEnd, 7, NUI_SKELETON_POSITION_INFERRED, p), kEnd));
    }
    // Near and not merely below: the limit has to be reached, 0.04 when tracked and twice that,
    // 0.08, when inferred.
    EXPECT_NEAR(tracked_most, 0.04f, 1e-4f);
    EXPECT_NEAR(inferred_most, 0.08f, 1e-4f);
}

TEST(SkeletonSmoother, UntrackedSlotsAreLeftAlone) {
    recording::SkeletonSmoother s;
    NUI_SKELETON_FRAME f = frame_with(kEnd);
    // The slot still holds positions, but it is not fully tracked, so the smoother must pass over
    // it.
    f.SkeletonData[0].eTrackingState = NUI_SKELETON_POSITION_ONLY;
    s.smooth(f, {});
    EXPECT_EQ(f.SkeletonData[0].SkeletonPositions[kHand].x, kEnd.x);
    EXPECT_EQ(f.SkeletonData[0].SkeletonPositions[kHead].y, 0.5f);
}

// Something that ends a motion: either a gap in tracking or a new id, one at a time, so that each
// is shown to be enough by itself.
struct Interruption {
    const char* what;
    bool untracked_frame;  // a frame without the skeleton in between
    // The tracking id of the frame after the interruption; 7 is the one used before it.
    DWORD next_id;
};

// GoogleTest finds this by argument type and prints the description in place of raw bytes.
void PrintTo(const Interruption& i, std::ostream* os) { *os << i.what; }

class SmootherReset : public testing::TestWithParam<Interruption> {};

TEST_P(SmootherReset, HistoryIsDroppedSoTheNextFrameIsTakenAsItIs) {
    recording::SkeletonSmoother s;
    for (int i = 0; i < 10; ++i)
        smoothed_hand(s, kStart);
    // A frame with nobody tracked, passed through the same smoother, has to clear the slot's
    // history.
    if (GetParam().untracked_frame) {
        NUI_SKELETON_FRAME gone;
        s.smooth(gone, {});
    }
    // With history left, the jump would be smoothed and fall short of kEnd; coming out exactly
    // there shows that the frame was taken as a first one.
    const Vector4 out = smoothed_hand(s, kEnd, GetParam().next_id);
    EXPECT_FLOAT_EQ(out.x, kEnd.x);
}

INSTANTIATE_TEST_SUITE_P(Table, SmootherReset,
                         testing::Values(Interruption{"slot stops being tracked", true, 7},
                                         Interruption{"tracking id changes", false, 8}));

// The counterpart of the reset test: the same ten frames and the same step with nothing in between
// must leave the hand at least 0.01 short. Without it, a smoother that did nothing would pass the
// reset test.
TEST(SkeletonSmoother, WithoutAnInterruptionAStepIsNotTakenAtOnce) {
    recording::SkeletonSmoother s;
    for (int i = 0; i < 10; ++i)
        smoothed_hand(s, kStart);
    EXPECT_LT(smoothed_hand(s, kEnd).x, kEnd.x - 0.01f);
}

// The hand's path through a ramp with jitter on it, smoothed with p.
std::vector<Vector4> smoothed_path(const NUI_TRANSFORM_SMOOTH_PARAMETERS& p) {
    // A new smoother for each path, so that two paths differ only through their parameters.
    recording::SkeletonSmoother s;
    std::vector<Vector4> path;
    for (int i = 0; i < 30; ++i) {
        // Takes 0.01 off even frames and adds it to odd ones, so x runs -0.01, 0.03, 0.03, 0.07:
        // steps of 0.04 and 0 in turn.
        const float jitter = (i % 2 ? 0.01f : -0.01f);
        path.push_back(smoothed_hand(s, {0.02f * static_cast<float>(i) + jitter, 0.0f, 2.0f, 1.0f}, 7,
                                     NUI_SKELETON_POSITION_TRACKED, p));
    }
    return path;
}

// A parameter outside its range, or not a number, acts as the nearest value
// that is meaningful (or its default).
TEST(SkeletonSmoother, ParametersOutsideTheirRangeActAsTheNearestMeaningfulValue) {
    // The wide deviation radius of 1.0 keeps that limit out of the way in the cases about other
    // fields.
    const NUI_TRANSFORM_SMOOTH_PARAMETERS base{0.5f, 0.5f, 0.5f, 0.05f, 1.0f};
    using Field = float NUI_TRANSFORM_SMOOTH_PARAMETERS::*;
    const float nan = std::nanf("");
    // Each case sets one field twice: to the odd value, and to the value it must act as. What a
    // NaN turns into depends on the field: 0.5 for smoothing and correction, 0 for prediction and
    // both radii.
    const struct {
        const char* what;
        Field field;
        float given, acts_as;
    } cases[] = {
        {"smoothing above", &NUI_TRANSFORM_SMOOTH_PARAMETERS::fSmoothing, 2.0f, 0.99f},
        {"smoothing below", &NUI_TRANSFORM_SMOOTH_PARAMETERS::fSmoothing, -1.0f, 0.0f},
        {"smoothing nan", &NUI_TRANSFORM_SMOOTH_PARAMETERS::fSmoothing, nan, 0.5f},
        {"correction above", &NUI_TRANSFORM_SMOOTH_PARAMETERS::fCorrection, 3.0f, 1.0f},
        {"correction below", &NUI_TRANSFORM_SMOOTH_PARAMETERS::fCorrection, -1.0f, 0.0f},
        {"correction nan", &NUI_TRANSFORM_SMOOTH_PARAMETERS::fCorrection, nan, 0.5f},
        {"prediction below", &NUI_TRANSFORM_SMOOTH_PARAMETERS::fPrediction, -1.0f, 0.0f},
        {"prediction nan", &NUI_TRANSFORM_SMOOTH_PARAMETERS::fPrediction, nan, 0.0f},
        {"jitter radius below", &NUI_TRANSFORM_SMOOTH_PARAMETERS::fJitterRadius, -1.0f, 0.0f},
        {"jitter radius nan", &NUI_TRANSFORM_SMOOTH_PARAMETERS::fJitterRadius, nan, 0.0f},
        {"deviation radius below", &NUI_TRANSFORM_SMOOTH_PARAMETERS::fMaxDeviationRadius, -1.0f, 0.0f},
        {"deviation radius nan", &NUI_TRANSFORM_SMOOTH_PARAMETERS::fMaxDeviationRadius, nan, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NUI_TRANSFORM_SMOOTH_PARAMETERS given = base, clean = base;
        // The pointer to member picks the field, so one loop serves all the parameters.
        given.*c.field = c.given;
        clean.*c.field = c.acts_as;
        const auto a = smoothed_path(given), b = smoothed_path(clean);
        for (std::size_t i = 0; i < a.size(); ++i) {
            // Checked first and fatally, because a NaN that reached the history would spoil every
            // later frame as well.
            ASSERT_TRUE(std::isfinite(a[i].x)) << i;
            EXPECT_FLOAT_EQ(a[i].x, b[i].x) << i;
        }
    }
}

// The second frame is the mean of the first two, whatever the smoothing; then
// the trend carries a steady ramp ahead of itself.
TEST(SkeletonSmoother, TheSecondFrameIsTheMeanOfTwoAndPredictionLeadsARamp) {
    recording::SkeletonSmoother s;
    // No prediction and no jitter radius, and a deviation radius too wide to matter, so only the
    // averaging is seen. Despite the smoothing of 0.9 the second frame must be (0 + 0.3) / 2 =
    // 0.15.
    const NUI_TRANSFORM_SMOOTH_PARAMETERS mean_first{0.9f, 0.5f, 0.0f, 0.0f, 10.0f};
    smoothed_hand(s, kStart, 7, NUI_SKELETON_POSITION_TRACKED, mean_first);
    EXPECT_FLOAT_EQ(smoothed_hand(s, kEnd, 7, NUI_SKELETON_POSITION_TRACKED, mean_first).x, (kStart.x + kEnd.x) / 2);

    recording::SkeletonSmoother ramp;
    // No smoothing, full correction and a prediction of one frame: the output is the seen position
    // plus the latest step.
    const NUI_TRANSFORM_SMOOTH_PARAMETERS follow{0.0f, 1.0f, 1.0f, 0.0f, 10.0f};
    Vector4 out;
    for (int i = 0; i < 5; ++i)
        out = smoothed_hand(ramp, {0.1f * static_cast<float>(i), 0.0f, 2.0f, 1.0f}, 7, NUI_SKELETON_POSITION_TRACKED,
                            follow);
    // The fifth frame is seen at 0.4, and the ramp's step of 0.1 carries it on to 0.5.
    EXPECT_NEAR(out.x, 0.5f, 1e-5f);

    // Without correction no trend builds: the joint is where it was seen.
    recording::SkeletonSmoother flat;
    // The same ramp and prediction with correction 0; having no trend to add, the output stays at
    // the 0.4 that was seen.
    const NUI_TRANSFORM_SMOOTH_PARAMETERS no_trend{0.0f, 0.0f, 1.0f, 0.0f, 10.0f};
    for (int i = 0; i < 5; ++i)
        out = smoothed_hand(flat, {0.1f * static_cast<float>(i), 0.0f, 2.0f, 1.0f}, 7, NUI_SKELETON_POSITION_TRACKED,
                            no_trend);
    EXPECT_NEAR(out.x, 0.4f, 1e-5f);
}

// Without a jitter radius a joint that keeps still stays where it is.
TEST(SkeletonSmoother, AStillJointStaysPutWithoutAJitterRadius) {
    recording::SkeletonSmoother s;
    // A joint at rest moves by 0, and the jitter radius here is 0 too. Dividing one by the other
    // would give NaN, which the comparisons below would catch, as NaN equals nothing.
    const NUI_TRANSFORM_SMOOTH_PARAMETERS p{0.5f, 0.5f, 0.5f, 0.0f, 0.04f};
    for (int i = 0; i < 5; ++i) {
        const Vector4 out = smoothed_hand(s, kStart, 7, NUI_SKELETON_POSITION_TRACKED, p);
        EXPECT_FLOAT_EQ(out.x, kStart.x) << i;
        EXPECT_FLOAT_EQ(out.z, kStart.z) << i;
    }
}

}  // namespace
