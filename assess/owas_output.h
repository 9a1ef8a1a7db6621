// What posturion-assess writes of an OWAS run: the codes file, the measures
// file (--csv) with the gaps its observations fall in, and the summary.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

#include "assess/pipeline.h"
#include "platform/file_error.h"

namespace assess {

// The measures file (--csv): its header, and one observation's row, the code
// with the measures behind it (empty where a measure is not a number).
std::string measures_header();
std::string measures_row(std::size_t num, std::int64_t time_ms, int category, const owas::ClassificationResult& r);

// The codes file: num,time_ms,trunk,arms,legs,load,category, one row per
// stored observation.
std::string codes_header();
std::string codes_row(std::size_t num, std::int64_t time_ms, const owas::observacion& codes);

// The OWAS part of the summary on standard output.
std::string owas_summary_text(const Pipeline& pipeline);

// The measures file's rows as they are made, in an unnamed file beside it,
// each with the length of the gap its observation falls in. The file itself
// gets the gap_ms column only when some observation fell in a gap, so that a
// recording without gaps gives the columns it always did.
class MeasuresRows {
public:
    // Null with error set when the scratch file cannot be made.
    static std::unique_ptr<MeasuresRows> create(const std::filesystem::path& target, std::string& error);
    ~MeasuresRows();
    MeasuresRows(const MeasuresRows&) = delete;
    MeasuresRows& operator=(const MeasuresRows&) = delete;

    // row ends with a newline.
    void add(std::string row, std::int64_t gap_ms);
    // The header and every row, into out.
    platform::Status copy_to(std::ostream& out);

private:
    explicit MeasuresRows(std::FILE* file) : file_(file) {}
    std::FILE* file_;
    bool marked_ = false;
};

}  // namespace assess
