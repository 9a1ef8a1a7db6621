/*
 * Turns an OWAS run into text: CSV lines for the codes and the measures, and an aligned summary
 * read from the pipeline's cycle. The measures file's columns depend on the whole run, so its rows
 * wait in a scratch file: each finished row goes through add, which also notes whether a gap has
 * been seen, and copy_to then writes the header and the rows in one of two shapes. copy_to
 * therefore comes after the last add.
 */
#include "assess/owas_output.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "assessment/core/number_format.h"
#include "owas/core/categories.h"
#include "owas/core/report_items.h"

namespace assess {

namespace fs = std::filesystem;

namespace {

// Counts bytes and never cuts: "Arms" at width 7 gains three spaces, while a longer text passes
// unchanged and pushes its line to the right.
std::string pad(std::string s, std::size_t width) {
    if (s.size() < width)
        s.append(width - s.size(), ' ');
    return s;
}

}  // namespace

std::string measures_header() {
    return "num,time_ms,trunk,arms,legs,load,category,trunk_flexion,lateral_bending,torsion,"
           "left_shoulder_y_mm,left_elbow_y_mm,right_shoulder_y_mm,right_elbow_y_mm,left_knee_angle,"
           "right_knee_angle,feet_height_difference_mm,hip_speed_cm_s\n";
}

std::string measures_row(std::size_t num, std::int64_t time_ms, int category, const owas::ClassificationResult& r) {
    std::string row = std::to_string(num) + ',' + std::to_string(time_ms);
    // The order follows measures_header; category comes from the caller, not from r.
    for (int v : {r.trunk, r.arms, r.legs, r.load, category})
        row += ',' + std::to_string(v);
    // Angles with two decimals; a measure that is not a number stays empty.
    auto decimal = [&](double v) {
        // The comma goes out before the test, so an empty measure still holds its column.
        row += ',';
        if (std::isfinite(v))
            row += assessment::format_decimal(v, 2, 2);
    };
    for (float a : {r.flexion.degrees, r.lateralisation.degrees, r.torsion.degrees})
        decimal(a);
    // The array's order has to match the header: left shoulder, left elbow, right shoulder, right
    // elbow.
    for (int h : r.arm_heights_mm)
        row += ',' + std::to_string(h);
    decimal(r.knee_left);
    decimal(r.knee_right);
    row += ',' + std::to_string(r.feet_gap_mm);
    if (r.speed_cm_s)
        decimal(*r.speed_cm_s);
    else
        row += ',';
    row += '\n';
    return row;
}

std::string codes_header() { return "num,time_ms,trunk,arms,legs,load,category\n"; }

std::string codes_row(std::size_t num, std::int64_t time_ms, const owas::observacion& r) {
    std::string text = std::to_string(num);
    text += ',';
    text += std::to_string(time_ms);
    for (int v : {r.espalda, r.brazos, r.piernas, r.carga, r.riesgo}) {
        text += ',';
        text += std::to_string(v);
    }
    text += '\n';
    return text;
}

std::string owas_summary_text(const Pipeline& pipeline) {
    const owas::ObservationCycle& cycle = pipeline.cycle();
    const AssessSettings& s = pipeline.settings();
    std::ostringstream o;
    o << "Frequency:     " << owas::frequency_text(s.frequency, s.unit) << " (every " << pipeline.interval_ms()
      << " ms)\n";
    // The setting counts from 1 and load_text from 0, as with load_index in Pipeline: load 1 asks
    // for text 0.
    o << "Load:          " << owas::load_text(s.load - 1) << '\n';
    o << "Ticks:         " << pipeline.ticks() << '\n';
    o << "Observations:  " << cycle.num_observaciones() << '\n';
    o << "Inferred:      " << cycle.cuenta_inferidos() << '\n';
    o << "Not Tracked:   " << cycle.cuenta_no_seguidos() << '\n';
    o << "Observed time: " << owas::observed_seconds(cycle.tiempo_owas()) << '\n';

    const owas::PercentDisplay pd = cycle.percent_display();
    o << "\nPercent of time in posture\n";
    // Zero matches no segment letter, so the first row prints its heading; later rows print one
    // only where the segment changes.
    char segment = 0;
    for (int cual = 1; cual <= owas::kPositions; ++cual) {
        const owas::PositionInfo& info = owas::positions()[static_cast<std::size_t>(cual - 1)];
        const char* head = "";
        if (info.segment != segment) {
            segment = info.segment;
            head = segment == 'T' ? "Trunk" : segment == 'A' ? "Arms" : "Legs";
        }
        o << pad(head, 7) << pad(std::string(info.caption), 29) << pd.rows[static_cast<std::size_t>(cual - 1)].label
          << '\n';
    }
    o << "Segment risk:  trunk " << pd.trunk.text << ", arms " << pd.arms.text << ", legs " << pd.legs.text << '\n';

    const owas::RiskDisplay rd = cycle.risk_display();
    o << "\nCategory  Postures  Percentage\n";
    for (std::size_t k = 0; k < 4; ++k)
        o << "Risk " << k + 1 << "    " << pad(rd.counts[k], 10) << rd.percentages[k] << '\n';
    o << "Global risk:   " << rd.global_diode << ' ' << rd.global_text << '\n';
    return o.str();
}

std::unique_ptr<MeasuresRows> MeasuresRows::create(const fs::path& target, std::string& error) {
    // A bare "out.csv" has no parent path and would give an empty folder; "." stands in, and the
    // template becomes "./.out.csv.rows-XXXXXX", which mkstemp fills in place.
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    std::string name = (folder / ("." + target.filename().string() + ".rows-XXXXXX")).string();
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        error = target.string() + ": cannot create a scratch file: " + std::strerror(errno);
        return nullptr;
    }
    ::unlink(name.c_str());  // gone with the run, however it ends
    // On success the stream owns fd and the destructor's fclose closes both; only on failure is fd
    // closed by hand. The mode allows reading because copy_to reads the rows back.
    std::FILE* file = ::fdopen(fd, "w+");
    if (!file) {
        ::close(fd);
        error = target.string() + ": cannot create a scratch file";
        return nullptr;
    }
    // The constructor is private, out of make_unique's reach.
    return std::unique_ptr<MeasuresRows>(new MeasuresRows(file));
}

MeasuresRows::~MeasuresRows() { std::fclose(file_); }

// The row's newline becomes the comma before the gap field: "...,7\n" with gap 40 is stored as
// "...,7,40\n", with gap 0 as "...,7,\n". An empty row is not allowed, since back() needs a
// character.
void MeasuresRows::add(std::string row, std::int64_t gap_ms) {
    row.back() = ',';
    if (gap_ms > 0) {
        row += std::to_string(gap_ms);
        marked_ = true;
    }
    row += '\n';
    // A failed write leaves the stream's error flag set, which copy_to checks.
    std::fwrite(row.data(), 1, row.size(), file_);
}

platform::Status MeasuresRows::copy_to(std::ostream& out) {
    std::string header = measures_header();
    // The column name goes in before the header's final newline.
    if (marked_)
        header.insert(header.size() - 1, ",gap_ms");
    out << header;
    // Flushing first brings out write errors still hidden in the buffer, before any row is copied.
    if (std::fflush(file_) != 0 || std::ferror(file_))
        return platform::Status::fail("cannot write the rows' scratch file (disk full or file too large?)");
    if (std::fseek(file_, 0, SEEK_SET) != 0)
        return platform::Status::fail("cannot read back the rows' scratch file");
    char* line = nullptr;
    std::size_t capacity = 0;
    ssize_t n = 0;
    // getline reuses and grows one buffer, so row is valid only until the next call. It returns -1
    // both at the end and on an error; ferror below tells them apart.
    while ((n = ::getline(&line, &capacity, file_)) > 0) {
        std::string_view row(line, static_cast<std::size_t>(n));
        if (marked_) {
            out << row;
        } else {
            // Without gaps the mark is always empty: the row ends ",\n".
            out << row.substr(0, row.size() - 2) << '\n';
        }
    }
    std::free(line);
    if (std::ferror(file_))
        return platform::Status::fail("cannot read back the rows' scratch file");
    return platform::Status::ok();
}

}  // namespace assess
