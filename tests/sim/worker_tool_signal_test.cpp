// posturion-sim stopped by SIGINT or SIGTERM while it writes a fakenect dump
// leaves nothing of it behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string tool() {
    const char* dir = std::getenv("POSTURION_BIN_DIR");
    return (dir ? fs::path(dir) : fs::read_symlink("/proc/self/exe").parent_path() / ".." / "bin") / "posturion-sim";
}

// The staging folder of a dump once it holds a frame, or empty if the tool
// ended (or a minute passed) first.
fs::path staging_with_a_frame(const fs::path& dir, pid_t tool_pid) {
    for (int tries = 0; tries < 6000; ++tries) {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir, ec))
            if (e.path().filename().string().rfind(".dump.partial-", 0) == 0 &&
                fs::exists(e.path() / "r-1.000000-1.ppm", ec))
                return e.path();
        siginfo_t info{};  // left to be reaped
        if (::waitid(P_PID, static_cast<id_t>(tool_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0)
            return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
}

// Stops the tool for good if the test ends before it was reaped: a dump of
// ten minutes would fill the disk.
struct Reaper {
    pid_t pid = 0;
    ~Reaper() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

TEST(SimTool, AFakenectDumpStoppedBySigintOrSigtermLeavesNoStagingFolder) {
    for (const int sig : {SIGINT, SIGTERM}) {
        const test_support::TempDir dir("posturion-sim-signal");
        const std::string program = tool();
        const std::string out = (dir.path() / "dump").string();
        std::vector<std::string> args = {program,      "fakenect", "--scenario", "standing",
                                         "--duration", "600",      "--out",      out};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        ASSERT_EQ(::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ), 0) << program;
        Reaper reaper{pid};
        const fs::path staging = staging_with_a_frame(dir.path(), pid);
        ASSERT_FALSE(staging.empty()) << "no frame was written";
        ASSERT_EQ(::kill(pid, sig), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        reaper.pid = 0;
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        EXPECT_TRUE(fs::is_empty(dir.path())) << staging << " is left";
    }
}

}  // namespace
