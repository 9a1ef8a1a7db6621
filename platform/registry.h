// Our stand-in for the registry's classes root: INI-style files whose sections
// are key paths ("KinectStudio.exe\shell\open\command") and whose entries are the
// key's values; "@" names the default value. See docs/registry.md.
#pragma once

#include <string>
#include <vector>

namespace platform {

// The files searched, first match wins: the user's configuration folder, then
// the system-wide ones ($XDG_CONFIG_HOME or ~/.config, then $XDG_CONFIG_DIRS or
// /etc/xdg, each followed by "posturion/classes.ini"), then the program's own
// entries, "classes.ini" in its data folders (platform/program_files.h), so that
// its registration is found wherever it was started from.
std::vector<std::string> registry_search_path();
std::vector<std::string> registry_search_path(const std::string& program_dir);

// The value's text, at most 256 characters; empty on any failure (no file, no
// key, no value). An empty value name reads the key's default value.
std::string ReadRegEntry(const std::string& subkey, const std::string& value_name);
std::string ReadRegEntry(const std::vector<std::string>& files, const std::string& subkey,
                         const std::string& value_name);

}  // namespace platform
