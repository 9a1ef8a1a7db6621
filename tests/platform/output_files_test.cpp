/*
 * Drives output files through declaring, writing and committing in a fresh folder, and compares
 * the folder's contents before and after. Outputs are declared with add, which refuses bad
 * targets, then filled, and take their final names only at commit. The tests stop that sequence at
 * different points: a refused declaration, an output never written, a failed write, a signal.
 * After each stop the old files must be intact and no new temporary file may remain.
 */
#include "platform/output_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using test_support::read_text;
using test_support::TempDir;
using test_support::write_text;

// Directory order is unspecified, so the names are sorted to make lists comparable. Names starting
// with a dot are included, which is how a leftover temporary file would show up.
std::vector<std::string> listing(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct FaultCase {
    // Becomes the suffix of the test's name, so it may hold only letters and digits and must be
    // unique in the table.
    const char* name;
    // Prepares dir (holding in.txt and old.txt) and declares the outputs; the last must fail.
    std::function<std::vector<fs::path>(const fs::path& dir, platform::OutputFiles& files)> declare;
    // A part of the expected error message, not the whole text.
    const char* message;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class OutputFileFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(OutputFileFaults, AreRefusedBeforeAnythingIsWritten) {
    const FaultCase& c = GetParam();
    TempDir dir;
    write_text(dir.path() / "in.txt", "input");
    write_text(dir.path() / "old.txt", "old output");
    platform::OutputFiles files;
    files.add_input(dir.path() / "in.txt");
    const std::vector<fs::path> outputs = c.declare(dir.path(), files);
    ASSERT_FALSE(outputs.empty());
    // Every output but the last must be accepted, so that a refusal can only come from the last
    // one. With a single output the loop does nothing.
    for (std::size_t i = 0; i + 1 < outputs.size(); ++i)
        ASSERT_TRUE(files.add(outputs[i])) << outputs[i];
    // Taken after the case has made its links and folders and the earlier outputs are declared, so
    // a difference can only come from the refused add.
    const std::vector<std::string> before = listing(dir.path());
    const platform::Status st = files.add(outputs.back());
    ASSERT_FALSE(st);
    // The error carries the path as the caller spelled it, not a resolved form.
    EXPECT_EQ(st.error().file, outputs.back().string());
    EXPECT_NE(st.error().message.find(c.message), std::string::npos) << st.error().text();
    EXPECT_EQ(listing(dir.path()), before);
    EXPECT_EQ(read_text(dir.path() / "in.txt"), "input");
    EXPECT_EQ(read_text(dir.path() / "old.txt"), "old output");
}

INSTANTIATE_TEST_SUITE_P(
    Table, OutputFileFaults,
    ::testing::Values(
        FaultCase{"TheInput", [](const fs::path& d, auto&) { return std::vector{d / "in.txt"}; },
                  "would overwrite an input"},
        FaultCase{"TheInputSpelledOtherwise", [](const fs::path& d, auto&) { return std::vector{d / "." / "in.txt"}; },
                  "would overwrite an input"},
        FaultCase{"AHardLinkToTheInput",
                  [](const fs::path& d, auto&) {
                      // The two names share one file but no path text, so comparing paths, even
                      // resolved ones, would not notice the clash.
                      fs::create_hard_link(d / "in.txt", d / "link.txt");
                      return std::vector{d / "link.txt"};
                  },
                  "would overwrite an input"},
        FaultCase{"AnotherOutput",
                  [](const fs::path& d, auto&) {
                      return std::vector{d / "out.txt", d / "out.txt"};
                  },
                  "two outputs"},
        FaultCase{"AnotherOutputThroughALinkedFolder",
                  [](const fs::path& d, auto&) {
                      // The link points back to the folder that holds it, so same/out.txt and
                      // out.txt are one place. Neither exists yet, so the clash has to be found
                      // through the folder, not through the file.
                      fs::create_directory_symlink(d, d / "same");
                      return std::vector{d / "out.txt", d / "same" / "out.txt"};
                  },
                  "two outputs"},
        FaultCase{"AFolder",
                  [](const fs::path& d, auto&) {
                      fs::create_directory(d / "out.txt");
                      return std::vector{d / "out.txt"};
                  },
                  "is a folder"},
        FaultCase{"ASymbolicLink",
                  [](const fs::path& d, auto&) {
                      // The link leads to a regular file, so a check that follows links would
                      // accept it; the link itself has to be examined.
                      fs::create_symlink(d / "old.txt", d / "out.txt");
                      return std::vector{d / "out.txt"};
                  },
                  "is a symbolic link"},
        FaultCase{"AFifo",
                  [](const fs::path& d, auto&) {
                      // Opening a FIFO for writing normally blocks until a reader appears, so it
                      // has to be refused by its type, without being opened.
                      EXPECT_EQ(::mkfifo((d / "out.txt").c_str(), 0644), 0);
                      return std::vector{d / "out.txt"};
                  },
                  "is not a regular file"},
        FaultCase{"AMissingFolder", [](const fs::path& d, auto&) { return std::vector{d / "no" / "out.txt"}; },
                  "does not exist"},
        FaultCase{"AFileAsTheFolder", [](const fs::path& d, auto&) { return std::vector{d / "old.txt" / "out.txt"}; },
                  "is not a folder"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(OutputFiles, ReplaceNothingUntilCommitAndEverythingThen) {
    TempDir dir;
    write_text(dir.path() / "a.txt", "old a");
    platform::OutputFiles files;
    ASSERT_TRUE(files.add(dir.path() / "a.txt"));
    ASSERT_TRUE(files.add(dir.path() / "b.txt"));
    ASSERT_TRUE(files.write(dir.path() / "a.txt", std::string("new a")));
    ASSERT_TRUE(files.write(dir.path() / "b.txt", std::string("new b")));
    // Both writes have succeeded, yet the old text is still in place and b.txt has not appeared:
    // written data stays aside until commit.
    EXPECT_EQ(read_text(dir.path() / "a.txt"), "old a");
    EXPECT_FALSE(fs::exists(dir.path() / "b.txt"));
    ASSERT_TRUE(files.commit());
    EXPECT_EQ(read_text(dir.path() / "a.txt"), "new a");
    EXPECT_EQ(read_text(dir.path() / "b.txt"), "new b");
    EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"a.txt", "b.txt"}));
}

TEST(OutputFiles, ARunThatStopsHalfWayLeavesTheOldFilesAndNoTemporaryFile) {
    TempDir dir;
    write_text(dir.path() / "a.txt", "old a");
    write_text(dir.path() / "b.txt", "old b");
    {
        // The inner block destroys files before the folder is checked, so cleanup by the
        // destructor is part of what is tested.
        platform::OutputFiles files;
        ASSERT_TRUE(files.add(dir.path() / "a.txt"));
        ASSERT_TRUE(files.add(dir.path() / "b.txt"));
        ASSERT_TRUE(files.write(dir.path() / "a.txt", std::string("new a")));
        // One unwritten output makes the whole commit fail, so a.txt keeps its old text although
        // its new text was ready.
        EXPECT_FALSE(files.commit());  // b was not written
    }
    EXPECT_EQ(read_text(dir.path() / "a.txt"), "old a");
    EXPECT_EQ(read_text(dir.path() / "b.txt"), "old b");
    EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"a.txt", "b.txt"}));
}

TEST(OutputFiles, AFullDiskLeavesTheGoodFileAndNoTemporaryFile) {
    TempDir dir;
    write_text(dir.path() / "a.txt", "good");
    // The hook is global and is given the final target path, not the temporary name.
    platform::set_write_failure_for_testing([](const fs::path& target) { return target.filename() == "a.txt"; });
    platform::OutputFiles files;
    ASSERT_TRUE(files.add(dir.path() / "a.txt"));
    const platform::Status st = files.write(dir.path() / "a.txt", std::string("new"));
    // Cleared before the first assertion on the result: a failing ASSERT leaves the function at
    // once, and the hook would then stay active for later tests.
    platform::set_write_failure_for_testing(nullptr);
    ASSERT_FALSE(st);
    EXPECT_NE(st.error().text().find("disk full"), std::string::npos) << st.error().text();
    // A failed write also blocks the commit, so a caller that overlooks the write's status still
    // cannot replace the good file.
    EXPECT_FALSE(files.commit());
    EXPECT_EQ(read_text(dir.path() / "a.txt"), "good");
    EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"a.txt"});
}

TEST(OutputFiles, AStaleTemporaryFileFromAKilledRunIsIgnored) {
    TempDir dir;
    // Has the form of a temporary name for a.txt. The new run must neither fail on it, reuse it
    // nor delete it.
    write_text(dir.path() / ".a.txt.partial-AAAAAA", "stale");
    ASSERT_TRUE(platform::write_output_file(dir.path() / "a.txt", [](std::ostream& out) {
        out << "new";
        return platform::Status::ok();
    }));
    EXPECT_EQ(read_text(dir.path() / "a.txt"), "new");
    EXPECT_EQ(read_text(dir.path() / ".a.txt.partial-AAAAAA"), "stale");
}

TEST(OutputFilesDeathTest, AnInterruptedRunRemovesItsTemporaryFiles) {
    for (const int sig : {SIGINT, SIGTERM}) {
        TempDir dir;
        write_text(dir.path() / "a.txt", "old");
        // The block runs in a child process, so the signal does not end the test program. A signal
        // death runs no destructors, so the temporary file must be removed while the signal is
        // handled, and the process must still die by that same signal. Exit code 1 means the setup
        // failed, 2 that the process survived the signal; both fail the test.
        EXPECT_EXIT(
            {
                platform::OutputFiles files;
                if (!files.add(dir.path() / "a.txt"))
                    std::_Exit(1);
                platform::Status st = platform::Status::ok();
                std::ostream* out = files.open(dir.path() / "a.txt", st);
                if (!out)
                    std::_Exit(1);
                *out << "half" << std::flush;
                std::raise(sig);
                std::_Exit(2);
            },
            ::testing::KilledBySignal(sig), "");
        EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"a.txt"}) << sig;
        EXPECT_EQ(read_text(dir.path() / "a.txt"), "old");
    }
}

}  // namespace
