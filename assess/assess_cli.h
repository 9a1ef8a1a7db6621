// posturion-assess without its main(): the command line, the checks made
// before anything is written, the summary, the codes file and the report.
// Tests drive it in-process.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "assess/pipeline.h"
#include "report/report_run.h"

namespace assess {

struct CommandLine {
    AssessSettings settings;
    std::string recording;
    std::optional<std::string> codes;               // --codes FILE.csv
    std::optional<std::string> measures;            // --csv FILE: codes and the measures behind them
    std::optional<std::string> reba_scores;         // --reba-scores FILE.csv
    std::optional<report::OutputKind> report_kind;  // --report pdf|txt
    std::string out_dir;                            // --out DIR
    bool summarise = false;                         // --summarise: the report's table as runs of equal codes
    bool help = false;
    bool version = false;
};

struct ParsedCommandLine {
    std::optional<CommandLine> value;
    std::string error;  // when there is no value
};

// Options and the one recording; every number is checked against its range.
ParsedCommandLine parse_command_line(const std::vector<std::string>& args);

std::string usage_text();

// "5 per second"
std::string frequency_text(const AssessSettings& settings);

// The summary printed on standard output after a run.
std::string summary_text(const Pipeline& pipeline, const std::string& recording_name);

// The measures file (--csv): its header, and one observation's row, the code
// with the measures behind it (empty where a measure is not a number).
std::string measures_header();
std::string measures_row(std::size_t num, std::int64_t time_ms, int category, const owas::ClassificationResult& r);

// The codes file: num,time_ms,trunk,arms,legs,load,category, one row per
// stored observation.
std::string codes_csv(const owas::ObservationCycle& cycle);

// What the OWAS window hands the report: the named texts.
std::map<std::string, std::string> report_items(const Pipeline& pipeline);

struct Environment {
    std::filesystem::path program_dir;  // holds owas.rav
    // Makes the PDF renderer on first need; unset when this build has none.
    std::function<report::DocumentRenderer*()> pdf_renderer;
    // Advanced along the recording when set (the installed clock).
    platform::ManualClock* clock = nullptr;
    double print_datetime = 0;   // the report's print date; 0: none
    bool show_progress = false;  // a progress line on err while reading (err is a terminal)
};

// Exit codes.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;  // unreadable recording, output not written
inline constexpr int kExitUsage = 2;    // bad command line

// The whole program. Everything that can be checked is checked before any
// file is written, and outputs are written atomically: on failure nothing is
// left behind.
int run_assess(const std::vector<std::string>& args, const Environment& env, std::ostream& out, std::ostream& err);

}  // namespace assess
