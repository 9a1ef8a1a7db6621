// The build's registry entry names the posturion-studio of this build, read the
// way the application reads Kinect Studio's command.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/kinect_studio.h"
#include "platform/registry.h"

TEST(StudioRegistration, TheBuildsEntryLeadsToTheStudioProgram) {
    const char* bin = std::getenv("POSTURION_BIN_DIR");
    ASSERT_NE(bin, nullptr);
    const std::string entry = std::string(bin) + "/xdg/posturion/classes.ini";
    ASSERT_TRUE(std::filesystem::exists(entry)) << entry;
    const std::string command = platform::ReadRegEntry({entry}, app::kKinectStudioCommandKey, "");
    const std::string path = app::path_from_command(command);
    EXPECT_EQ(std::filesystem::path(path), std::filesystem::path(bin) / "posturion-studio") << command;
    EXPECT_TRUE(std::filesystem::exists(path));
}
