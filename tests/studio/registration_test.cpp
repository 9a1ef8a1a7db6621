// The build's registry entry names the posturion-studio of this build, read the
// way the application reads Kinect Studio's command, and is found by the
// application's own lookup with nothing set in the environment.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/kinect_studio.h"
#include "platform/registry.h"

TEST(StudioRegistration, TheBuildsEntryLeadsToTheStudioProgram) {
    const char* bin = std::getenv("POSTURION_BIN_DIR");
    ASSERT_NE(bin, nullptr);
    unsetenv("XDG_CONFIG_DIRS");
    setenv("XDG_CONFIG_HOME", "/nonexistent", 1);
    const std::string command =
        platform::ReadRegEntry(platform::registry_search_path(bin), app::kKinectStudioCommandKey, "");
    const std::string path = app::path_from_command(command);
    EXPECT_EQ(std::filesystem::path(path), std::filesystem::path(bin) / "posturion-studio") << command;
    EXPECT_TRUE(std::filesystem::exists(path));
}
