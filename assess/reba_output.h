// What posturion-assess writes of a REBA run: the scores file, the summary
// and the report section.
#pragma once

#include <string>

#include "assess/pipeline.h"
#include "report/report_layout.h"

namespace assess {

// The scores file, one row per evaluation: its times and steps, every angle
// and segment score the window shows, and the published REBA score of
// complete evaluations. The header line, then each evaluation's row.
std::string reba_scores_header();
std::string reba_scores_row(const RebaEvaluation& e);

// The REBA part of the summary on standard output.
std::string reba_summary_text(const Pipeline& pipeline);

// The REBA section of the report.
report::Section reba_report_section(const Pipeline& pipeline);

}  // namespace assess
