/*
 * Checks that output files and folders appear whole or not at all. Outputs are first declared with
 * add or add_folder, where clashes with inputs, with each other or with what is on disk are
 * refused; they are then filled aside and put in place by commit. The tests stop this path at
 * different points, by a refused declaration, a failed write, a missing commit or a signal, and
 * compare the folder's listing and old contents afterwards. Two tables of cases cover the refusals
 * and the spellings of one path.
 */
#include "platform/output_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using test_support::read_text;
using test_support::TempDir;
using test_support::write_text;

// Sorted because directory_iterator gives no fixed order. Names starting with a dot are included,
// so a leftover temporary file shows up in a comparison; subfolders are listed but not entered.
std::vector<std::string> listing(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// One refused declaration: declare sets up the clash on disk and returns the outputs in the order
// to add them, and message is a part of the expected error text.
struct FaultCase {
    const char* name;
    // Prepares dir (holding in.txt and old.txt) and declares the outputs; the last must fail.
    std::function<std::vector<fs::path>(const fs::path& dir, platform::OutputFiles& files)> declare;
    const char* message;
};

// GoogleTest finds this overload by argument type and prints the case's name instead of the bytes
// of the struct.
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
    // The calls to back() below need at least one output.
    ASSERT_FALSE(outputs.empty());
    // Adds all outputs but the last. With one output the loop does not run; with {out.txt,
    // out.txt} only index 0 is added, and the second is left to fail. Writing i + 1 on the left
    // avoids size() - 1, which would wrap round at zero.
    for (std::size_t i = 0; i + 1 < outputs.size(); ++i)
        ASSERT_TRUE(files.add(outputs[i])) << outputs[i];
    // Taken after declare and the accepted adds, so links and folders made by the case itself are
    // part of it and only a change made by the refused add would differ.
    const std::vector<std::string> before = listing(dir.path());
    const platform::Status st = files.add(outputs.back());
    ASSERT_FALSE(st);
    // The error names the path as the caller spelled it: for the dotted case it still holds
    // "/./in.txt", since joining paths does not normalise them.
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
                      // The two names differ in text and share one file, so comparing paths alone
                      // would miss this clash.
                      fs::create_hard_link(d / "in.txt", d / "link.txt");
                      return std::vector{d / "link.txt"};
                  },
                  "would overwrite an input"},
        FaultCase{"AnotherOutput",
                  [](const fs::path& d, auto&) {
                      // Neither file exists yet, so here there is no file on disk to compare.
                      return std::vector{d / "out.txt", d / "out.txt"};
                  },
                  "two outputs"},
        FaultCase{"AnotherOutputThroughALinkedFolder",
                  [](const fs::path& d, auto&) {
                      // The link points back at its own folder, which makes same/out.txt and
                      // out.txt one place although neither exists.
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
                      // The link's target is a regular file that could be written, so the refusal
                      // has to look at the link itself and not at what it leads to.
                      fs::create_symlink(d / "old.txt", d / "out.txt");
                      return std::vector{d / "out.txt"};
                  },
                  "is a symbolic link"},
        FaultCase{"AFifo",
                  [](const fs::path& d, auto&) {
                      // Opening a FIFO for writing normally blocks until a reader comes, so an add
                      // that tried to open it would hang the test.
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
    // Both writes have succeeded by now, yet neither shows under its final name before commit.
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
        // The inner scope ends the life of files before the folder is checked, so its destructor
        // has had its turn at the temporary files.
        platform::OutputFiles files;
        ASSERT_TRUE(files.add(dir.path() / "a.txt"));
        ASSERT_TRUE(files.add(dir.path() / "b.txt"));
        ASSERT_TRUE(files.write(dir.path() / "a.txt", std::string("new a")));
        // One missing output fails the whole commit: a has its full new text, but it is not put in
        // place without b.
        EXPECT_FALSE(files.commit());  // b was not written
    }
    EXPECT_EQ(read_text(dir.path() / "a.txt"), "old a");
    EXPECT_EQ(read_text(dir.path() / "b.txt"), "old b");
    EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"a.txt", "b.txt"}));
}

TEST(OutputFiles, AFullDiskLeavesTheGoodFileAndNoTemporaryFile) {
    TempDir dir;
    write_text(dir.path() / "a.txt", "good");
    // The hook is given the final path, not a temporary name, and stays set outside any
    // OutputFiles object.
    platform::set_write_failure_for_testing([](const fs::path& target) { return target.filename() == "a.txt"; });
    platform::OutputFiles files;
    ASSERT_TRUE(files.add(dir.path() / "a.txt"));
    const platform::Status st = files.write(dir.path() / "a.txt", std::string("new"));
    // Cleared before the assertions, because a failing ASSERT returns from the test and would
    // leave the hook on for later tests.
    platform::set_write_failure_for_testing(nullptr);
    ASSERT_FALSE(st);
    EXPECT_NE(st.error().text().find("disk full"), std::string::npos) << st.error().text();
    EXPECT_FALSE(files.commit());
    EXPECT_EQ(read_text(dir.path() / "a.txt"), "good");
    // Here files is still alive, so the temporary file must be gone already, without help from the
    // destructor.
    EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"a.txt"});
}

TEST(OutputFiles, AStaleTemporaryFileFromAKilledRunIsIgnored) {
    TempDir dir;
    // Has the form of a temporary name for a.txt. The new run must neither take it over nor delete
    // it, as the last check shows.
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
        // The statement runs in a child process. Exit code 1 means the setup failed and 2 that the
        // signal did not end the process; KilledBySignal accepts neither. Dying of a signal runs
        // no destructors, so the cleanup checked afterwards cannot rest on that of files.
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

// Runs the test in folder, so that relative names are relative to it.
class InFolder {
public:
    // previous_ is read in the initialiser, before the body changes the folder. The working folder
    // belongs to the whole process, so it affects other threads too.
    explicit InFolder(const fs::path& folder) : previous_(fs::current_path()) { fs::current_path(folder); }
    ~InFolder() { fs::current_path(previous_); }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

private:
    fs::path previous_;
};

// Two spellings of a path and whether they are expected to name one file.
struct NamePair {
    const char* name;
    std::string a, b;  // relative to the test's folder unless they start with "@", its absolute path
    bool one_file;
};

void PrintTo(const NamePair& c, std::ostream* os) { *os << c.name; }

class TwoNames : public ::testing::TestWithParam<NamePair> {};

// The folder holds real/deep, real/e2.csv, e.csv, its hard link hard.csv and
// other.csv (the same text, another file); link is a symbolic link to real,
// deeplink one to real/deep. Every pair is tried as two outputs and as an
// input and an output, both ways round.
TEST_P(TwoNames, AreOneFileExactlyWhenTheyNameOnePlace) {
    const NamePair& c = GetParam();
    TempDir dir;
    const fs::path& d = dir.path();
    fs::create_directories(d / "real" / "deep");
    write_text(d / "e.csv", "same");
    write_text(d / "other.csv", "same");
    write_text(d / "real" / "e2.csv", "e2");
    fs::create_hard_link(d / "e.csv", d / "hard.csv");
    fs::create_directory_symlink(d / "real", d / "link");
    fs::create_directory_symlink(d / "real" / "deep", d / "deeplink");
    // Declared after dir and so destroyed before it: the process has left the folder by the time
    // TempDir's destructor runs.
    const InFolder in(d);
    // "@n4.csv" becomes the current folder joined with n4.csv, while "n4.csv" stays relative. Only
    // the first character is tested and dropped.
    const auto spelled = [&](const std::string& name) {
        return name[0] == '@' ? (fs::current_path() / name.substr(1)) : fs::path(name);
    };
    // Both orders are tried because the first name is already recorded when the second is compared
    // with it, and the answer must not depend on which came first.
    for (const auto& [first, second] : {std::pair{spelled(c.a), spelled(c.b)}, std::pair{spelled(c.b), spelled(c.a)}}) {
        EXPECT_EQ(platform::same_file(first, second), c.one_file) << first << " " << second;
        platform::OutputFiles outputs;
        ASSERT_TRUE(outputs.add(first)) << first;
        const platform::Status two = outputs.add(second);
        EXPECT_EQ(!two, c.one_file) << first << " " << second;
        EXPECT_TRUE(two || two.error().message.find("two outputs") != std::string::npos) << two.error().text();
        // A fresh object, since in outputs the first name is already an output and the error would
        // be about two outputs instead of an input.
        platform::OutputFiles reading;
        reading.add_input(first);
        const platform::Status over = reading.add(second);
        EXPECT_EQ(!over, c.one_file) << first << " " << second;
        EXPECT_TRUE(over || over.error().message.find("would overwrite an input") != std::string::npos)
            << over.error().text();
    }
}

// A ".." after a link follows the file system, not the text: deeplink leads to real/deep, whose
// parent is real, so deeplink/../n.csv is real/n.csv. Cancelling "deeplink/.." as text would give
// n.csv, which the next row expects to be another file. The row with n.csv and N.csv needs a file
// system that tells upper from lower case.
INSTANTIATE_TEST_SUITE_P(
    Table, TwoNames,
    ::testing::Values(NamePair{"NewWithAndWithoutDot", "n1.csv", "./n1.csv", true},
                      NamePair{"NewAbsoluteAndRelative", "@n4.csv", "n4.csv", true},
                      NamePair{"NewInAFolderAndDotted", "real/n.csv", "./real/../real//./n.csv", true},
                      NamePair{"NewThroughALinkedFolder", "real/n.csv", "link/n.csv", true},
                      NamePair{"NewAboveALinkedFolderAsTheSystemFollowsIt", "real/n.csv", "deeplink/../n.csv", true},
                      NamePair{"NewAboveALinkedFolderIsNotItsLexicalParent", "n.csv", "deeplink/../n.csv", false},
                      NamePair{"ExistingWithAndWithoutDot", "e.csv", "./e.csv", true},
                      NamePair{"ExistingAbsoluteAndRelative", "@e.csv", "e.csv", true},
                      NamePair{"ExistingThroughALinkedFolder", "real/e2.csv", "@link/e2.csv", true},
                      NamePair{"ExistingAndItsHardLink", "e.csv", "hard.csv", true},
                      NamePair{"ExistingWithTheSameText", "e.csv", "other.csv", false},
                      NamePair{"NewInAnotherFolder", "n.csv", "real/n.csv", false},
                      NamePair{"NewOfAnotherCase", "n.csv", "N.csv", false},
                      NamePair{"NewAndExisting", "n.csv", "e.csv", false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(OutputFolders, AreFilledAsideAndPutInPlaceWholeOverNothingOrAnEmptyFolder) {
    TempDir dir;
    fs::create_directory(dir.path() / "empty");
    platform::OutputFiles files;
    ASSERT_TRUE(files.add_folder(dir.path() / "new"));
    ASSERT_TRUE(files.add_folder(dir.path() / "empty"));
    for (const char* name : {"new", "empty"}) {
        platform::Status st = platform::Status::ok();
        const fs::path staging = files.open_folder(dir.path() / name, st);
        ASSERT_TRUE(st) << st.error().text();
        // The staging folder is a sibling of its target, so it can be put in place by a rename,
        // which cannot cross file systems.
        EXPECT_EQ(staging.parent_path(), dir.path());
        fs::create_directory(staging / "sub");
        write_text(staging / "sub" / "a.txt", name);
        // The caller writes into the staging folder directly, so close comes after the last of
        // those writes and before commit.
        ASSERT_TRUE(files.close(dir.path() / name));
    }
    // Closing alone publishes nothing: the new folder is still missing and the empty one still
    // empty until commit.
    EXPECT_FALSE(fs::exists(dir.path() / "new"));
    EXPECT_TRUE(fs::is_empty(dir.path() / "empty"));
    ASSERT_TRUE(files.commit());
    EXPECT_EQ(read_text(dir.path() / "new" / "sub" / "a.txt"), "new");
    EXPECT_EQ(read_text(dir.path() / "empty" / "sub" / "a.txt"), "empty");
    EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"empty", "new"}));
}

TEST(OutputFolders, AreRefusedOverAnythingButAnEmptyFolderAndLeftOutWhenTheRunStops) {
    TempDir dir;
    fs::create_directory(dir.path() / "full");
    write_text(dir.path() / "full" / "keep.txt", "kept");
    write_text(dir.path() / "file", "kept");
    fs::create_directory_symlink(dir.path() / "full", dir.path() / "link");
    platform::OutputFiles files;
    // The text looked for joins name and reason, for example "full: is not empty". The link leads
    // to that same full folder but must be reported as a link, so its contents do not decide the
    // message.
    for (const auto& [name, message] : {std::pair{"full", "is not empty"}, std::pair{"file", "is not a folder"},
                                        std::pair{"link", "is a symbolic link"}}) {
        const platform::Status st = files.add_folder(dir.path() / name);
        ASSERT_FALSE(st) << name;
        EXPECT_NE(st.error().text().find(std::string(name) + ": " + message), std::string::npos) << st.error().text();
    }
    {
        // Goes out of scope with neither close nor commit, so its destructor has to remove a
        // staging folder that holds a subfolder and a file.
        platform::OutputFiles stopped;
        ASSERT_TRUE(stopped.add_folder(dir.path() / "dump"));
        platform::Status st = platform::Status::ok();
        const fs::path staging = stopped.open_folder(dir.path() / "dump", st);
        ASSERT_TRUE(st);
        fs::create_directory(staging / "sub");
        write_text(staging / "sub" / "half.txt", "half");
        // Proves the file was really there, so its absence from the later listing means that it
        // was removed.
        ASSERT_EQ(read_text(staging / "sub" / "half.txt"), "half");
    }
    EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"file", "full", "link"}));
    EXPECT_EQ(read_text(dir.path() / "full" / "keep.txt"), "kept");
}

// A running program stopped from outside, while it fills a file and a folder
// with a nested folder, leaves neither and dies of the signal.
TEST(OutputFiles, ARunStoppedBySigintOrSigtermLeavesNoTemporaryFileOrFolder) {
    for (const int sig : {SIGINT, SIGTERM}) {
        TempDir dir;
        write_text(dir.path() / "a.txt", "old");
        // The child sends one byte through this pipe once it has been writing for a while, so the
        // parent need not guess when to send the signal.
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child leaves only through _Exit or the signal, so it does not return into the test
        // runner as a second copy of it.
        if (child == 0) {
            ::close(ready[0]);
            platform::OutputFiles files;
            platform::Status st = platform::Status::ok();
            if (!files.add(dir.path() / "a.txt") || !files.add_folder(dir.path() / "dump"))
                std::_Exit(1);
            std::ostream* out = files.open(dir.path() / "a.txt", st);
            const fs::path staging = files.open_folder(dir.path() / "dump", st);
            if (!out || staging.empty())
                std::_Exit(1);
            *out << "half" << std::flush;
            // Takes the error instead of an exception, which would carry the child out of this
            // block.
            std::error_code ec;
            fs::create_directories(staging / "sub" / "deeper", ec);
            // Until stopped; a minute at most, should the parent be gone.
            const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
            // The remainders bound the number of files: 300 names in staging and 7 in the deepest
            // folder, rewritten in turn.
            for (int k = 0; std::chrono::steady_clock::now() < until; ++k) {
                write_text(staging / ("frame-" + std::to_string(k % 300)), std::string(1000, 'x'));
                write_text(staging / "sub" / "deeper" / ("frame-" + std::to_string(k % 7)), "x");
                // At k = 400 all 300 frames exist and 400 % 300 = 100 is being rewritten. The byte
                // is sent once and the loop goes on, so the signal arrives amid file writes and
                // the cleanup has a full tree to remove.
                if (k == 400 && ::write(ready[1], "r", 1) != 1)
                    std::_Exit(1);
            }
            // Reached only if no signal ends the child within the minute; the parent then sees an
            // ordinary exit and fails the check.
            std::_Exit(3);
        }
        ::close(ready[1]);
        char byte = 0;
        // The parent has closed its own writing end, so if the child exits early this read returns
        // 0 and the test fails instead of hanging.
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        ::close(ready[0]);
        ASSERT_EQ(::kill(child, sig), 0);
        int status = 0;
        // Waiting here also makes sure that the child is gone before its folder is listed.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // The child must die of the signal itself; cleaning up and then exiting with a code would
        // not count.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"a.txt"}) << sig;
        EXPECT_EQ(read_text(dir.path() / "a.txt"), "old");
    }
}

}  // namespace
