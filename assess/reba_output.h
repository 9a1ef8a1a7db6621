// What posturion-assess writes of a REBA run: the scores file, the summary
// and the report section.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "assess/pipeline.h"
#include "report/report_layout.h"

namespace assess {

// One row per evaluation: its times and steps, every angle and segment score
// the window shows, and the published REBA score of complete evaluations.
std::string reba_scores_csv(const Pipeline& pipeline);

struct RebaDistribution {
    std::int64_t evaluations = 0, complete = 0;
    std::array<std::int64_t, 16> scores{};  // by REBA score 0..15
    std::array<std::int64_t, reba::kActionLevelCount> levels{};
};

RebaDistribution reba_distribution(const Pipeline& pipeline);

// The REBA part of the summary on standard output.
std::string reba_summary_text(const Pipeline& pipeline);

// The REBA section of the report.
report::Section reba_report_section(const Pipeline& pipeline);

}  // namespace assess
