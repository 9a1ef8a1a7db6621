/*
 * Looks up values in INI files laid out like registry keys. registry_search_path() lists the
 * candidate files by precedence without checking that they exist; ReadRegEntry() folds the wanted
 * key and name once, then has read_from() scan file after file until one yields the entry. Nothing
 * is cached, so an edited file counts from the next lookup.
 */
#include "platform/registry.h"

#include "platform/program_files.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <optional>

namespace platform {
namespace {

std::string trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

// Registry key and value names compare without regard to case; either slash separates.
std::string fold(const std::string& s) {
    std::string out = s;
    for (char& c : out) {
        // tolower is defined only for unsigned char values and EOF, so a byte above 0x7F must lose
        // its sign first.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (c == '/')
            c = '\\';
    }
    return out;
}

// Cuts a UTF-8 text to at most n characters without splitting one.
std::string first_chars(const std::string& s, std::size_t n) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Continuation bytes (10xxxxxx) are not counted, so the cut falls before a character's
        // first byte: with n = 2, an "a", a two-byte letter and a "b" are cut to the first three
        // bytes.
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (count == n)
                return s.substr(0, i);
            ++count;
        }
    }
    return s;
}

// key and name must come already folded, as ReadRegEntry() passes them; only the file's side is
// folded here. An entry with no text gives an empty string, not nullopt, and so still ends the
// search over the files.
std::optional<std::string> read_from(const std::string& file, const std::string& key, const std::string& name) {
    std::ifstream in(file);
    if (!in)
        return std::nullopt;
    bool in_key = false;
    std::string line;
    while (std::getline(in, line)) {
        const std::string t = trim(line);
        if (t.empty() || t[0] == ';' || t[0] == '#')
            continue;
        if (t.front() == '[') {
            // A lone "[" leaves here too, so the substr below has two brackets to strip and its
            // length cannot wrap.
            if (t.back() != ']')
                continue;
            in_key = fold(trim(t.substr(1, t.size() - 2))) == key;
            continue;
        }
        if (!in_key)
            continue;
        // Only the first '=' splits, so a value may hold others.
        const auto eq = t.find('=');
        if (eq == std::string::npos)
            continue;
        std::string entry = fold(trim(t.substr(0, eq)));
        // The default value goes by an empty name on both sides of the comparison.
        if (entry == "@")
            entry.clear();
        if (entry == name)
            return trim(t.substr(eq + 1));
    }
    return std::nullopt;
}

}  // namespace

std::vector<std::string> registry_search_path() { return registry_search_path(program_dir().string()); }

std::vector<std::string> registry_search_path(const std::string& program_dir) {
    std::vector<std::string> files;
    const char* config_home = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    if (config_home && *config_home)
        files.push_back(std::string(config_home) + "/posturion/classes.ini");
    else if (home && *home)
        files.push_back(std::string(home) + "/.config/posturion/classes.ini");
    const char* config_dirs = std::getenv("XDG_CONFIG_DIRS");
    std::string dirs = (config_dirs && *config_dirs) ? config_dirs : "/etc/xdg";
    std::size_t start = 0;
    // start may equal the size after a trailing colon; that gives an empty piece, which is skipped
    // like the one between two colons.
    while (start <= dirs.size()) {
        const auto colon = dirs.find(':', start);
        const std::string dir = dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (!dir.empty())
            files.push_back(dir + "/posturion/classes.ini");
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    for (const auto& dir : data_dirs(program_dir))
        files.push_back((dir / "classes.ini").string());
    return files;
}

std::string ReadRegEntry(const std::vector<std::string>& files, const std::string& subkey,
                         const std::string& value_name) {
    const std::string key = fold(trim(subkey));
    const std::string name = value_name.empty() || value_name == "@" ? std::string() : fold(value_name);
    for (const auto& file : files) {
        if (auto value = read_from(file, key, name))
            return first_chars(*value, 256);
    }
    return {};
}

std::string ReadRegEntry(const std::string& subkey, const std::string& value_name) {
    return ReadRegEntry(registry_search_path(), subkey, value_name);
}

}  // namespace platform
