/*
 * Checks which parts of an acquisition become the input of an evaluation, by filling it with
 * values that tell their own origin and reading them back.
 */
#include "reba/core/evaluation_input.h"

#include <gtest/gtest.h>

#include <string>

#include "geometry/body_geometry.h"

namespace {

namespace joint = geometry::joint;

// The evaluation reads joints1 and the y cells of the two ankles, each its own.
TEST(EvaluationInput, TakesTheFirstJointSetAndEachAnklesHeightCell) {
    sensors::SensorTable table;
    tracker::Acquisition acquisition{table};
    auto& rows = acquisition.core().table_model.rows;
    // Each text names its axis and row, so a swapped ankle or a wrong column shows in the result.
    for (std::size_t j = 0; j < rows.size(); ++j)
        rows[j].cells = {"x" + std::to_string(j), "y" + std::to_string(j), "z" + std::to_string(j)};
    // The head's x is the slot number; reading back 0 proves that slot 0 was taken.
    for (int slot = 0; slot < 4; ++slot)
        acquisition.core().joints(slot).positions[joint::head] = {float(slot), 1.5f, 2.0f};
    reba::Thresholds thresholds;
    thresholds.trunk_torsion = 17;

    const reba::EvaluationInput in = reba::evaluation_input(acquisition, thresholds);
    EXPECT_EQ(in.joints[joint::head].x, 0.0f);  // joints1
    EXPECT_EQ(in.ankle_left, "y" + std::to_string(joint::ankle_left));
    EXPECT_EQ(in.ankle_right, "y" + std::to_string(joint::ankle_right));
    EXPECT_EQ(in.umbrales_reba.trunk_torsion, 17);
}

}  // namespace
