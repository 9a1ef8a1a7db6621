/*
 * Checks how values are read from registry-like ini files, and the list of places in which those
 * files are looked for. The fixture writes small ini files into a temporary folder; each of its
 * tests hands their paths to ReadRegEntry, in order of precedence, and compares the text that
 * comes back. The search path test works on environment variables alone and touches no files.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/registry.h"
#include "tests/support/temp_dir.h"

namespace {

class Registry : public ::testing::Test {
protected:
    std::string write(const std::string& name, const std::string& text) {
        const auto path = dir_ / name;
        test_support::write_text(path, text);
        return path;
    }

    const test_support::TempDir dir_{"posturion-registry"};
};

// An empty name asks for the value stored under @. The quotes around a value belong to it and are
// kept, while the spaces around `some value` are cut off.
TEST_F(Registry, ReadsDefaultAndNamedValuesIgnoringCaseAndSlashes) {
    const auto file = write("classes.ini", "; comment\n"
                                           "[Other\\Key]\n@=wrong\n"
                                           "[KinectStudio.exe\\shell\\open\\command]\n"
                                           "@=\"/opt/ks/KinectStudio\" \"%1\"\n"
                                           "Extra = some value \n");
    const std::vector<std::string> files{file};
    EXPECT_EQ(platform::ReadRegEntry(files, "KinectStudio.exe\\shell\\open\\command", ""),
              "\"/opt/ks/KinectStudio\" \"%1\"");
    EXPECT_EQ(platform::ReadRegEntry(files, "kinectstudio.exe/SHELL/open/command", "extra"), "some value");
    EXPECT_EQ(platform::ReadRegEntry(files, "Other\\Key", ""), "wrong");
}

// A missing key, name, default value or file all look the same to the caller: an empty text and no
// error.
TEST_F(Registry, AnyFailureGivesAnEmptyText) {
    const auto file = write("classes.ini", "[A]\nname=1\n");
    EXPECT_EQ(platform::ReadRegEntry({file}, "B", ""), "");
    EXPECT_EQ(platform::ReadRegEntry({file}, "A", "other"), "");
    EXPECT_EQ(platform::ReadRegEntry({file}, "A", ""), "") << "no default value in key A";
    EXPECT_EQ(platform::ReadRegEntry({dir_ / "missing.ini"}, "A", "name"), "");
}

TEST_F(Registry, UserFileWinsOverSystemFile) {
    const auto user = write("user.ini", "[K]\n@=user\n");
    // `Only` stands in the second file alone, so the search has to go on past a file that lacks
    // the key.
    const auto system = write("system.ini", "[K]\n@=system\n[Only]\n@=system only\n");
    EXPECT_EQ(platform::ReadRegEntry({user, system}, "K", ""), "user");
    EXPECT_EQ(platform::ReadRegEntry({user, system}, "Only", ""), "system only");
}

TEST_F(Registry, ValuesAreCutAt256Characters) {
    const std::string long_value(300, 'x');
    const auto file = write("classes.ini", "[K]\n@=" + long_value + "\n");
    EXPECT_EQ(platform::ReadRegEntry({file}, "K", ""), std::string(256, 'x'));
}

// The program's own entries come last, beside it (the build folder) and in
// ../share/posturion (an installation), wherever it was started from.
TEST(RegistrySearchPath, UserThenSystemFoldersThenTheProgramsOwnEntries) {
    setenv("XDG_CONFIG_HOME", "/home/u/.cfg", 1);
    setenv("XDG_CONFIG_DIRS", "/etc/a:/etc/b", 1);
    const auto files = platform::registry_search_path("/opt/p/bin");
    // Cleared before the comparison, so that tests run later in this process do not see these
    // folders.
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_CONFIG_DIRS");
    const std::vector<std::string> expected{"/home/u/.cfg/posturion/classes.ini", "/etc/a/posturion/classes.ini",
                                            "/etc/b/posturion/classes.ini", "/opt/p/bin/classes.ini",
                                            "/opt/p/share/posturion/classes.ini"};
    EXPECT_EQ(files, expected);
}

}  // namespace
