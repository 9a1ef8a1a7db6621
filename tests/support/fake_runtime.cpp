/*
 * Builds a runtime table whose count and create entries answer from one process-wide state. Tests
 * fill that state through fake_state(), and it lasts from one test to the next unless reset.
 */
#include "tests/support/fake_runtime.h"

namespace test_support {

FakeRuntimeState& fake_state() {
    static FakeRuntimeState state;
    return state;
}

namespace {

HRESULT get_count(int* count) {
    *count = static_cast<int>(fake_state().sensors.size());
    return fake_state().count_result;
}

// The index is logged before the range check, so refused requests are recorded too. A successful
// call adds a reference that the caller must release.
HRESULT create_by_index(int index, INuiSensor** sensor) {
    fake_state().created_indexes.push_back(index);
    if (index < 0 || index >= static_cast<int>(fake_state().sensors.size()))
        return E_NUI_BADIINDEX;
    FakeSensor* s = fake_state().sensors[static_cast<std::size_t>(index)];
    s->AddRef();
    *sensor = s;
    return S_OK;
}

}  // namespace

nui::NuiRuntime fake_runtime() {
    nui::NuiRuntime api;
    api.NuiGetSensorCount = &get_count;
    api.NuiCreateSensorByIndex = &create_by_index;
    return api;
}

}  // namespace test_support
