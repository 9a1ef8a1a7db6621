// One OWAS report run: load the project, fill its items and dataset, lay it
// out, and write the intermediate file and the output in the application's
// folder. Qt-free; the PDF renderer is handed in.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/file_error.h"
#include "platform/output_files.h"
#include "report/report_render.h"

namespace report {

inline constexpr const char* kProjectFileName = "owas.rav";
inline constexpr const char* kPdfFileName = "owas.pdf";
inline constexpr const char* kTextFileName = "owas.txt";
inline constexpr const char* kIntermediateFileName = "Report.ndr";
inline constexpr const char* kReportName = "Report1";
inline constexpr const char* kPageName = "Report1.Page1";
inline constexpr const char* kDatasetName = "ClientDataSetGridCods";
// The summarised observation table: one row per run of equal codes.
inline constexpr const char* kRunsDatasetName = "ObservationRuns";

enum class OutputKind { Pdf, Text };

struct RunRequest {
    std::filesystem::path project;             // usually kProjectFileName in app_dir
    std::filesystem::path app_dir;             // receives the output and the intermediate file
    std::map<std::string, std::string> items;  // text item name -> text
    // The dataset the rows fill, and so the band that prints them.
    std::string dataset = kDatasetName;
    // Values of the observation rows, in the order of the working fields.
    std::vector<std::string> working_fields = {"espalda", "brazos", "piernas", "carga", "riesgo", "num"};
    std::vector<std::vector<std::string>> rows;
    std::map<std::string, ChartData> charts;  // chart item name -> what it draws (PDF only)
    OutputKind kind = OutputKind::Pdf;
    std::string date;               // printed for {date}; see format_datetime
    std::vector<Section> sections;  // after the observations, each from a page of its own
    // Told how far the run is, 0 to 1: the rows taken in (the first fifth),
    // the layout, then the pages rendered.
    std::function<void(double done)> progress;
    // Given, the run writes its two files into these outputs (declaring them
    // unless the caller did) and the caller commits; otherwise into its own.
    platform::OutputFiles* outputs = nullptr;
};

struct RunResult {
    platform::Status status = platform::Status::ok();
    std::filesystem::path output;  // the file written, when status is ok
    std::size_t pages = 0;
};

// The whole run. A missing or malformed project, a missing item or field, or an
// output that cannot be written fails, and leaves earlier output files as they
// were. pdf is used only for OutputKind::Pdf; without one a PDF run fails.
RunResult run_report(const RunRequest& request, DocumentRenderer* pdf);

}  // namespace report
