// A runtime made of test functions over fake sensors, for detection tests.
#pragma once

#include <vector>

#include "nui/runtime_binding.h"
#include "tests/support/fake_sensor.h"

namespace test_support {

// The attached sensors, in runtime-index order, and what the count reports.
struct FakeRuntimeState {
    std::vector<FakeSensor*> sensors;
    HRESULT count_result = S_OK;
    std::vector<int> created_indexes;
};

// The fake runtime's exports read this state; one test at a time.
FakeRuntimeState& fake_state();
nui::NuiRuntime fake_runtime();

}  // namespace test_support
