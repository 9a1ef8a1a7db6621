/*
 * Starts other programs in the background: a handler for a target, looked up on PATH, or an
 * executable given by its path. Both go through spawn, which returns once the child has started;
 * true says nothing about how it ends. That is reported through exited, which runs on a detached
 * thread, not the caller's.
 */
#include "platform/desktop.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

extern char** environ;

namespace platform {
namespace {

bool spawn(const std::string& program, const std::vector<std::string>& arguments, bool search_path,
           std::function<void(int)> exited = {}) {
    std::vector<std::string> args;
    args.reserve(arguments.size() + 1);
    args.push_back(program);
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // These pointers refer into args, which must stay unchanged until the spawn call returns.
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A session of its own detaches the child from this process's terminal.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    const int rc = search_path ? posix_spawnp(&pid, program.c_str(), nullptr, &attr, argv.data(), environ)
                               : posix_spawn(&pid, program.c_str(), nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0)
        return false;
    // A waiter reaps it whenever it ends, so no zombie is left behind.
    std::thread([pid, exited = std::move(exited)] {
        int status = 0;
        if (waitpid(pid, &status, 0) != pid)
            return;
        // Follows the shell's convention: an exit code as it is, a death by signal 9 as 137.
        if (exited)
            exited(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0));
    }).detach();
    return true;
}

}  // namespace

bool open_with_default_handler(const std::string& target) { return open_with_default_handler(target, {}); }

bool open_with_default_handler(const std::string& target, std::function<void(int status)> exited) {
    if (target.empty())
        return false;
    // An empty variable counts as unset and falls through to xdg-open.
    if (const char* opener = std::getenv("POSTURION_OPENER"); opener && *opener)
        return spawn(opener, {target}, true, std::move(exited));
    return spawn("xdg-open", {target}, true, std::move(exited));
}

bool start_program(const std::string& program, const std::vector<std::string>& arguments) {
    if (program.empty() || access(program.c_str(), X_OK) != 0)
        return false;
    return spawn(program, arguments, false);
}

}  // namespace platform
