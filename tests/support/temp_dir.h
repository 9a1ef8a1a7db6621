// A fresh folder for a test's files, and reading and writing whole files.
#pragma once

#include <filesystem>
#include <string>

namespace test_support {

// A new empty folder under the system's temporary folder, removed with all
// it holds on destruction.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "posturion-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

std::string read_text(const std::filesystem::path& file);
void write_text(const std::filesystem::path& file, const std::string& text);

}  // namespace test_support
