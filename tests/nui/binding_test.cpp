/*
 * Loads small stub libraries through RuntimeLibrary and checks which ones it accepts.
 * carga_runtime has to find 23 names and an interface version it accepts, and its result tells how
 * many names were resolved and why a library was refused. The last test covers
 * choose_runtime_path, where an explicit option beats POSTURION_RUNTIME, which beats the simulated
 * runtime beside the program.
 */
#include <gtest/gtest.h>

#include "nui/runtime_binding.h"

namespace {

std::string stub(const char* variant) { return std::string(STUB_RUNTIME_DIR) + "/stub_runtime_" + variant + ".so"; }

TEST(Binding, CompleteRuntimeBindsAllTwentyThreeNames) {
    nui::RuntimeLibrary runtime;
    const nui::BindResult result = runtime.carga_runtime(stub("complete"));
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.resolved, 23);
    EXPECT_TRUE(runtime.bound());
    // Starts at -1 so that the 0 written by the stub can be told apart.
    int count = -1;
    ASSERT_NE(runtime.api().NuiGetSensorCount, nullptr);
    EXPECT_EQ(runtime.api().NuiGetSensorCount(&count), S_OK);
    EXPECT_EQ(count, 0);
    EXPECT_NE(runtime.api().NuiCameraElevationSetAngle, nullptr);
    EXPECT_EQ(runtime.startup_error(), "");
}

// resolved counts the names found before the refusal: 16 and 22 mean that the 17th and 23rd
// lookups failed, while version2 has all 23 and is turned down for its interface version.
struct Refused {
    const char* variant;
    int resolved;
    const char* says;
};

class BindingRefuses : public ::testing::TestWithParam<Refused> {};

TEST_P(BindingRefuses, AnIncompleteOrForeignRuntimeAndStopsAtTheFirstMissingName) {
    nui::RuntimeLibrary runtime;
    const nui::BindResult result = runtime.carga_runtime(stub(GetParam().variant));
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(runtime.bound());
    EXPECT_EQ(result.resolved, GetParam().resolved);
    EXPECT_NE(result.error.find(GetParam().says), std::string::npos) << result.error;
    EXPECT_EQ(runtime.api().NuiInitialize, nullptr) << "a refused runtime leaves no entry point behind";
}

INSTANTIATE_TEST_SUITE_P(Variants, BindingRefuses,
                         ::testing::Values(Refused{"no_stream_open", 16, "NuiImageStreamOpen"},
                                           Refused{"no_set_angle", 22, "NuiCameraElevationSetAngle"},
                                           Refused{"version2", 23, "version 2"}),
                         [](const auto& p) { return std::string(p.param.variant); });

TEST(Binding, MissingLibraryIsRefused) {
    nui::RuntimeLibrary runtime;
    const nui::BindResult result = runtime.carga_runtime("/no/such/library");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.resolved, 0);
    EXPECT_FALSE(result.error.empty());
}

TEST(RuntimeChoice, OptionThenEnvironmentThenTheSimulatedRuntimeBesideTheProgram) {
    // The environment belongs to the whole process, so the variable is cleared before the first
    // check and again at the end.
    unsetenv("POSTURION_RUNTIME");
    EXPECT_EQ(nui::choose_runtime_path("", "/opt/p/bin"), "/opt/p/bin/posturion_sim_runtime.so");
    setenv("POSTURION_RUNTIME", "/env/rt.so", 1);
    EXPECT_EQ(nui::choose_runtime_path("", "/opt/p/bin"), "/env/rt.so");
    EXPECT_EQ(nui::choose_runtime_path("/opt/rt.so", "/opt/p/bin"), "/opt/rt.so");
    unsetenv("POSTURION_RUNTIME");
}

}  // namespace
