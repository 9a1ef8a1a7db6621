/*
 * Turns a file name into its path below the tests' fixtures folder.
 */
#include "tests/report/report_test_util.h"

namespace report_test {

std::filesystem::path fixture(const std::string& name) {
    return std::filesystem::path(POSTURION_REPORT_TEST_DIR) / "fixtures" / name;
}

}  // namespace report_test
