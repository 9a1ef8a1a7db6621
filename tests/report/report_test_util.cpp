#include "tests/report/report_test_util.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

namespace report_test {

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "posturion-report-XXXXXX").string();
    if (::mkdtemp(tmpl.data()))
        path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    if (!path_.empty())
        std::filesystem::remove_all(path_, ec);
}

std::string read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void write_file(const std::filesystem::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
}

std::filesystem::path fixture(const std::string& name) {
    return std::filesystem::path(POSTURION_REPORT_TEST_DIR) / "fixtures" / name;
}

}  // namespace report_test
