/*
 * Locates shipped files from the running executable and the user's folders from the environment.
 * find_data_file() chains program_dir(), data_dirs() and find_file() anew on each call; the user
 * folders are only named here, not created.
 */
#include "platform/program_files.h"

#include <cstdlib>
#include <system_error>

namespace platform {
namespace fs = std::filesystem;

namespace {

// An XDG base folder: the variable when it holds an absolute path, else
// fallback under $HOME.
fs::path xdg_base(const char* variable, const char* fallback) {
    if (const char* value = std::getenv(variable); value && *value && fs::path(value).is_absolute())
        return value;
    if (const char* home = std::getenv("HOME"); home && *home)
        return fs::path(home) / fallback;
    return {};
}

// An empty base stays empty: joined, it would become the relative path "posturion", which depends
// on the current folder.
fs::path under(const fs::path& base) { return base.empty() ? base : base / "posturion"; }

}  // namespace

fs::path program_dir() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    // When the link cannot be read the current folder stands in; if that fails too, the path is
    // empty.
    return ec ? fs::current_path(ec) : self.parent_path();
}

std::vector<fs::path> data_dirs(const fs::path& program_dir) {
    return {program_dir, (program_dir.parent_path() / "share" / "posturion")};
}

std::vector<fs::path> library_dirs(const fs::path& program_dir) {
    return {program_dir, (program_dir.parent_path() / "lib" / "posturion")};
}

fs::path find_file(const std::vector<fs::path>& dirs, const std::string& name) {
    std::error_code ec;
    // An error while testing counts as not there, and an absolute name replaces dir altogether.
    for (const fs::path& dir : dirs)
        if (fs::exists(dir / name, ec))
            return dir / name;
    return dirs.empty() ? fs::path(name) : dirs.front() / name;
}

fs::path find_data_file(const std::string& name) { return find_file(data_dirs(program_dir()), name); }

fs::path user_config_dir() { return under(xdg_base("XDG_CONFIG_HOME", ".config")); }

fs::path user_data_dir() { return under(xdg_base("XDG_DATA_HOME", ".local/share")); }

}  // namespace platform
