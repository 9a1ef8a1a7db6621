// Where the program finds what it ships and where the user's own files go, the
// same from the build folder as from an installed prefix: the build folder's
// bin/ holds everything beside the executables; an installation keeps programs
// in PREFIX/bin, libraries and runtimes in PREFIX/lib/posturion and data in
// PREFIX/share/posturion.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace platform {

// The folder of the running executable (from /proc/self/exe).
std::filesystem::path program_dir();

// Folders searched for a shipped data file, first match wins: beside the
// executable, then ../share/posturion.
std::vector<std::filesystem::path> data_dirs(const std::filesystem::path& program_dir);
// Folders searched for a runtime library: beside the executable, then ../lib/posturion.
std::vector<std::filesystem::path> library_dirs(const std::filesystem::path& program_dir);

// The first of dirs holding name; when none does, name in the first folder
// (so that a message names a place where it was looked for).
std::filesystem::path find_file(const std::vector<std::filesystem::path>& dirs, const std::string& name);
std::filesystem::path find_data_file(const std::string& name);

// The user's own folder of Posturion settings: $XDG_CONFIG_HOME/posturion, or
// ~/.config/posturion when XDG_CONFIG_HOME is unset or not absolute; empty
// when neither can be told.
std::filesystem::path user_config_dir();
// The user's folder of Posturion's own files (reports): $XDG_DATA_HOME/posturion,
// or ~/.local/share/posturion.
std::filesystem::path user_data_dir();

}  // namespace platform
