/*
 * Checks how observation_input turns the state of a tracker::Acquisition and an
 * ObservationSettings into one owas::TickInput. A test builds a fresh PipelineState, writes the
 * core fields it cares about, calls observation_input and compares the returned fields. No
 * acquisition tick runs, so the results rest on the state written beforehand and, for the tracked
 * flag, on the process-wide platform::Clock.
 */
#include "owas/core/observation_input.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "geometry/body_geometry.h"
#include "platform/clock.h"

namespace {

namespace joint = geometry::joint;

// A pipeline whose main sensor frame puts skeleton s's hip centre at (s, 2s, 3s).
struct PipelineState {
    // Must stay ahead of acquisition, which is constructed from it: members are initialised in
    // declaration order.
    sensors::SensorTable table;
    tracker::Acquisition acquisition{table};

    PipelineState() {
        for (int s = 0; s < NUI_SKELETON_COUNT; ++s) {
            const auto f = static_cast<float>(s);
            table.principal.FSkeletonFrame.SkeletonData[static_cast<std::size_t>(s)]
                .SkeletonPositions[NUI_SKELETON_POSITION_HIP_CENTER] = {f, 2 * f, 3 * f, 1};
        }
        auto& rows = acquisition.core().table_model.rows;
        // A cell spells its axis and row, such as "y4", so a wrong column or a wrong joint shows
        // in the failure text.
        for (std::size_t j = 0; j < rows.size(); ++j)
            rows[j].cells = {"x" + std::to_string(j), "y" + std::to_string(j), "z" + std::to_string(j)};
    }
};

TEST(ObservationInput, TakesTheYCellsOfTheSixMeasuredJoints) {
    PipelineState p;
    const owas::TickInput in = owas::observation_input(p.acquisition, {});
    const owas::TableHeights& h = in.classification.heights;
    EXPECT_EQ(h.shoulder_left, "y" + std::to_string(joint::shoulder_left));
    EXPECT_EQ(h.elbow_left, "y" + std::to_string(joint::elbow_left));
    EXPECT_EQ(h.shoulder_right, "y" + std::to_string(joint::shoulder_right));
    EXPECT_EQ(h.elbow_right, "y" + std::to_string(joint::elbow_right));
    EXPECT_EQ(h.foot_left, "y" + std::to_string(joint::foot_left));
    EXPECT_EQ(h.foot_right, "y" + std::to_string(joint::foot_right));
}

TEST(ObservationInput, CarriesTheAssessmentSettings) {
    PipelineState p;
    owas::ObservationSettings settings{.use_inferred = false, .thresholds = {}, .load_index = 2, .interval_ms = 750};
    settings.thresholds.torsion = 33;
    const owas::TickInput in = owas::observation_input(p.acquisition, settings);
    EXPECT_FALSE(in.use_inferred);
    EXPECT_EQ(in.classification.load_index, 2);
    EXPECT_EQ(in.classification.interval_ms, 750);
    EXPECT_EQ(in.classification.thresholds.torsion, 33);
}

// The skeleton index comes from the runtime's frame: one out of range reads
// no hip centre instead of memory past the frame.
TEST(ObservationInput, ReadsTheHipCentreOfTheCurrentSkeletonOnlyWhenItExists) {
    struct Case {
        int skeleton;
        float expected_x;
    };
    // The last valid index expects x = 5, since the frame holds six skeletons; -1 and
    // NUI_SKELETON_COUNT are the nearest invalid indices on either side.
    for (const Case c : {Case{0, 0.0f}, Case{3, 3.0f}, Case{NUI_SKELETON_COUNT - 1, 5.0f}, Case{-1, 0.0f},
                         Case{NUI_SKELETON_COUNT, 0.0f}}) {
        PipelineState p;
        p.acquisition.core().skeleton_actual = c.skeleton;
        const geometry::TVector3f hip = owas::observation_input(p.acquisition, {}).classification.hip_runtime;
        EXPECT_FLOAT_EQ(hip.x, c.expected_x) << "skeleton " << c.skeleton;
        EXPECT_FLOAT_EQ(hip.z, 3 * c.expected_x) << "skeleton " << c.skeleton;
        // An index out of range gives the same zero vector as skeleton 0, so the optional is what
        // tells the two apart.
        EXPECT_EQ(p.acquisition.runtime_hip_centre().has_value(), c.skeleton >= 0 && c.skeleton < NUI_SKELETON_COUNT)
            << "skeleton " << c.skeleton;
    }
}

// The input is built from the acquisition as it stands, ticked or not: a
// skeleton read more than half a second ago is not tracked.
TEST(ObservationInput, ASkeletonFromAFrameOlderThanTheStaleLimitIsNotTracked) {
    struct Case {
        bool tracked;
        int age_ms;
        bool expected;
    };
    auto clock = std::make_shared<platform::ManualClock>(46000.0);
    platform::Clock::set_instance(clock);
    // The limit is inclusive: 500 ms still counts as tracked and 501 ms does not. A fresh frame
    // does not make an untracked skeleton tracked.
    for (const Case c : {Case{true, 0, true}, Case{true, 500, true}, Case{true, 501, false}, Case{true, 60000, false},
                         Case{false, 0, false}}) {
        PipelineState p;
        p.acquisition.core().skeleton_tracked = c.tracked;
        // Stamped before the clock moves on, so the frame's age is exactly age_ms although one
        // clock runs through the whole loop.
        p.acquisition.core().last_frame_time = clock->now_datetime();
        clock->advance_ms(c.age_ms);
        EXPECT_EQ(owas::observation_input(p.acquisition, {}).skeleton_tracked, c.expected)
            << "tracked " << c.tracked << ", " << c.age_ms << " ms old";
    }
    // The clock instance outlives the test, so it is taken out again to keep later tests off the
    // manual clock.
    platform::Clock::set_instance(nullptr);
}

}  // namespace
