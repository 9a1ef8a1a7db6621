// Small helpers shared by the report tests.
#pragma once

#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

namespace report_test {

using test_support::read_text;
using test_support::TempDir;
using test_support::write_text;

std::filesystem::path fixture(const std::string& name);

}  // namespace report_test
