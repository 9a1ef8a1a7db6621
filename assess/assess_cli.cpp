/*
 * Runs a posture assessment of one recording from the command line, from arguments to exit code.
 * The arguments become a CommandLine, whose settings configure a Pipeline; the recording is
 * streamed through it frame by frame, and the finished pipeline feeds the report, the CSV files
 * and the printed summary. Checks come first, so that a bad option or folder is reported before a
 * long read. Output files share one OutputFiles object: they are declared, then written, then
 * committed together, and the summary is printed only after that commit.
 */
#include "assess/assess_cli.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>

#include "assess/reba_output.h"
#include "assessment/core/number_format.h"
#include "owas/charts/observation_table.h"
#include "owas/charts/report_charts.h"
#include "owas/core/categories.h"
#include "owas/core/report_items.h"
#include "platform/output_files.h"
#include "report/report_layout.h"
#include "report/report_project.h"
#include "report/report_render.h"

namespace assess {

namespace fs = std::filesystem;

namespace {

constexpr const char* kProgram = "posturion-assess";

// The whole text must be one number: "12x", " 12", "+12" and an empty text give nothing, and so
// does a value too large for int. A minus sign is read, so the range check of the caller has to
// refuse negatives.
std::optional<int> parse_int(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    int v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return v;
}

std::string in_quotes(const std::string& s) { return "'" + s + "'"; }

// One number an option accepts. The target is not owned and is written only after the range check;
// what names the field in the message, and an empty what leaves the name out, as for options with
// a single number.
struct Ranged {
    const char* what;
    int min, max;
    int* target;
};

// A whole number within [min, max], or the message saying what was expected.
std::optional<std::string> read_ranged(const std::string& option, const Ranged& r, std::string_view text) {
    const auto v = parse_int(text);
    // A refused torsion angle of 40 reads: --thresholds torsion angle must be a whole number from
    // 0 to 30, not '40'.
    if (!v || *v < r.min || *v > r.max) {
        std::string m = option + " ";
        if (r.what[0] != '\0')
            m += std::string(r.what) + " ";
        return m + "must be a whole number from " + std::to_string(r.min) + " to " + std::to_string(r.max) + ", not " +
               in_quotes(std::string(text));
    }
    *r.target = *v;
    return std::nullopt;
}

// Comma-separated whole numbers, one per field.
std::optional<std::string> read_list(const std::string& option, std::vector<Ranged> fields, const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Empty parts are kept: "5,,5" gives three parts and "5," gives two. A forgotten number
    // therefore fails the count or the range check instead of shifting later numbers into the
    // wrong field.
    while (true) {
        const std::size_t comma = text.find(',', start);
        parts.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    if (parts.size() != fields.size())
        return option + " needs " + std::to_string(fields.size()) + " comma-separated whole numbers, not " +
               in_quotes(text);
    // Fields before a bad one have already been stored when the error returns. That does no harm,
    // because parse_command_line drops the whole CommandLine on an error.
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (auto e = read_ranged(option, fields[i], parts[i]))
            return e;
    return std::nullopt;
}

// Together with kValued this decides which names exist and whether a value is expected. A name
// added to either set also needs a branch in apply, which otherwise accepts it and changes
// nothing.
const std::set<std::string> kFlags = {"--no-inferred", "--no-limb-length", "--seated", "--not-centered",
                                      "--summarise",   "--help",           "-h",       "--version"};
const std::set<std::string> kValued = {"--sensor",
                                       "--frequency",
                                       "--per",
                                       "--load",
                                       "--thresholds",
                                       "--smoothing",
                                       "--height",
                                       "--codes",
                                       "--csv",
                                       "--report",
                                       "--out",
                                       "--method",
                                       "--reba-scores",
                                       "--reba-frequency",
                                       "--reba-thresholds",
                                       "--reba-load",
                                       "--reba-coupling",
                                       "--reba-activity"};

// Stores one option in cl, or returns the message for a bad value. It relies on parse_command_line
// for the rest: the name is known, is given once, and value is empty for a flag.
std::optional<std::string> apply(CommandLine& cl, const std::string& name, const std::string& value) {
    AssessSettings& s = cl.settings;
    if (name == "--sensor")
        return read_ranged(name, {"", 1, 4, &s.sensor}, value);
    if (name == "--frequency")
        return read_ranged(name, {"", 1, 59, &s.frequency}, value);
    // The load class is kept as the user's 1 to 3; the summary and the report items subtract 1
    // where they need an index from 0.
    if (name == "--load")
        return read_ranged(name, {"", 1, 3, &s.load}, value);
    if (name == "--height")
        return read_ranged(name, {"", 100, 220, &s.height_cm}, value);
    if (name == "--per") {
        if (value == "second")
            s.unit = owas::FrequencyUnit::Second;
        else if (value == "minute")
            s.unit = owas::FrequencyUnit::Minute;
        else if (value == "hour")
            s.unit = owas::FrequencyUnit::Hour;
        else
            return "--per must be second, minute or hour, not " + in_quotes(value);
        return std::nullopt;
    }
    if (name == "--thresholds") {
        owas::Thresholds& t = s.thresholds;
        // The order of this list is the order of the numbers on the command line. For example
        // 20,20,10,5,150 sets trunk_straight 20, lateralisation 20, torsion 10, feet_cm 5 and
        // knee_straight 150.
        return read_list(name,
                         {{"trunk straight-up angle", 0, 30, &t.trunk_straight},
                          {"lateralisation angle", 0, 30, &t.lateralisation},
                          {"torsion angle", 0, 30, &t.torsion},
                          {"feet height difference (cm)", 1, 30, &t.feet_cm},
                          {"straight-leg angle", 120, 170, &t.knee_straight}},
                         value);
    }
    if (name == "--smoothing") {
        tracker::SmoothingEdits& e = s.smoothing;
        // The numbers are stored as whole numbers, just as typed; the usage text gives their units
        // as tenths for the first three and centimetres for the two radii.
        return read_list(name,
                         {{"smoothing", 0, 10, &e.smoothing},
                          {"correction", 0, 10, &e.correction},
                          {"prediction", 0, 10, &e.prediction},
                          {"jitter radius", 0, 100, &e.jitter_radius},
                          {"maximum deviation radius", 0, 100, &e.max_deviation}},
                         value);
    }
    if (name == "--method") {
        if (value == "owas")
            s.method = Method::Owas;
        else if (value == "reba")
            s.method = Method::Reba;
        else if (value == "both")
            s.method = Method::Both;
        else
            return "--method must be owas, reba or both, not " + in_quotes(value);
        return std::nullopt;
    }
    if (name == "--reba-frequency")
        return read_ranged(name, {"", 1, 10, &s.reba_frequency}, value);
    if (name == "--reba-load")
        return read_ranged(name, {"", 0, 3, &s.reba_task.load}, value);
    if (name == "--reba-coupling")
        return read_ranged(name, {"", 0, 3, &s.reba_task.coupling}, value);
    if (name == "--reba-activity")
        return read_ranged(name, {"", 0, 3, &s.reba_task.activity}, value);
    if (name == "--reba-thresholds") {
        // The fields come from kThresholdSpecs, so its order sets the order of the numbers and its
        // limits set the ranges. Each Ranged keeps a bare pointer into whats, so all the names are
        // built before the first pointer is taken and live until read_list returns.
        std::vector<Ranged> fields;
        std::vector<std::string> whats;
        whats.reserve(reba::kThresholdSpecs.size());
        for (const reba::ThresholdSpec& t : reba::kThresholdSpecs)
            whats.push_back(std::string(t.group) + " " + std::string(t.caption));
        for (std::size_t k = 0; k < reba::kThresholdSpecs.size(); ++k) {
            const reba::ThresholdSpec& t = reba::kThresholdSpecs[k];
            // The spec holds a pointer to member, which is applied to this run's reba_thresholds
            // to give the address to fill.
            fields.push_back({whats[k].c_str(), t.minimum, t.maximum, &(s.reba_thresholds.*t.field)});
        }
        return read_list(name, fields, value);
    }
    if (name == "--reba-scores") {
        if (value.empty())
            return std::string("--reba-scores needs a file name");
        cl.reba_scores = value;
        return std::nullopt;
    }
    if (name == "--csv") {
        if (value.empty())
            return std::string("--csv needs a file name");
        cl.measures = value;
        return std::nullopt;
    }
    if (name == "--codes") {
        if (value.empty())
            return std::string("--codes needs a file name");
        cl.codes = value;
        return std::nullopt;
    }
    if (name == "--report") {
        if (value == "pdf")
            cl.report_kind = report::OutputKind::Pdf;
        else if (value == "txt")
            cl.report_kind = report::OutputKind::Text;
        else
            return "--report must be pdf or txt, not " + in_quotes(value);
        return std::nullopt;
    }
    if (name == "--out") {
        // An empty folder is refused here, so later code can take an empty out_dir to mean that
        // the option was not given.
        if (value.empty())
            return std::string("--out needs a folder");
        cl.out_dir = value;
        return std::nullopt;
    }
    // Flags reach this point with an empty value, and the mere presence of the name sets the
    // field. The negative names switch off something that is otherwise on.
    if (name == "--no-inferred")
        s.use_inferred = false;
    else if (name == "--no-limb-length")
        s.limb_length = false;
    else if (name == "--seated")
        s.seated = true;
    else if (name == "--not-centered")
        s.centered = false;
    else if (name == "--summarise")
        cl.summarise = true;
    else if (name == "--help" || name == "-h")
        cl.help = true;
    else if (name == "--version")
        cl.version = true;
    return std::nullopt;
}

ParsedCommandLine fail(std::string message) { return ParsedCommandLine{std::nullopt, std::move(message)}; }

// Pads with spaces on the right and counts bytes. A text already as wide as the column is returned
// whole, not cut.
std::string pad(std::string s, std::size_t width) {
    if (s.size() < width)
        s.append(width - s.size(), ' ');
    return s;
}

// An empty path stands for the current folder, because parent_path of a bare file name such as
// codes.csv is empty. Creating a file in a folder takes both write and search permission.
bool writable_folder(const fs::path& dir) { return ::access(dir.empty() ? "." : dir.c_str(), W_OK | X_OK) == 0; }

// "posturion-assess: reading NAME: 42%" on one line of a terminal, rewritten
// as the percentage grows and cleared at the end; nothing when off.
class ProgressLine {
public:
    ProgressLine(std::ostream& err, bool on, std::string name) : err_(err), on_(on), name_(std::move(name)) {}
    void show(std::uintmax_t done, std::uintmax_t total) {
        // A total of 0 would divide by zero below.
        if (!on_ || total == 0)
            return;
        const int percent = static_cast<int>(done * 100 / total);
        // The line is rewritten only when the whole percentage changes, so many calls for a large
        // file cause at most one write per step: 4200 and 4250 of 10000 bytes both give 42.
        if (percent == shown_)
            return;
        shown_ = percent;
        const std::string line = std::string(kProgram) + ": reading " + name_ + ": " + std::to_string(percent) + "%";
        // The widest line so far is remembered so that clear can blank all of it.
        width_ = std::max(width_, line.size());
        err_ << '\r' << line << std::flush;
    }
    void clear() {
        // A negative shown_ means that nothing is on the line, so a second clear, or one before
        // the first show, writes nothing.
        if (on_ && shown_ >= 0)
            err_ << '\r' << std::string(width_, ' ') << '\r' << std::flush;
        shown_ = -1;
    }

private:
    std::ostream& err_;
    bool on_;
    std::string name_;
    int shown_ = -1;
    std::size_t width_ = 0;
};

}  // namespace

// Reads the arguments from left to right and stops at the first error, then checks the options
// against one another. The result holds either a complete CommandLine or a message, never a partly
// filled one.
ParsedCommandLine parse_command_line(const std::vector<std::string>& args) {
    CommandLine cl;
    std::set<std::string> seen;
    std::vector<std::string> files;
    bool only_files = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!only_files && arg == "--") {
            only_files = true;
            continue;
        }
        // After "--" every argument is a file name, even one that starts with a dash. A single "-"
        // is also taken as a file name, being too short for an option.
        if (only_files || arg.size() < 2 || arg[0] != '-') {
            files.push_back(arg);
            continue;
        }
        std::string name = arg;
        std::optional<std::string> value;
        // Only long options may carry their value after an equals sign, and only the first sign
        // splits: --csv=a=b.csv gives the file a=b.csv. An empty value, as in --csv=, still counts
        // as given and is judged by apply.
        if (const std::size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        }
        const bool flag = kFlags.contains(name);
        if (!flag && !kValued.contains(name))
            return fail("unknown option " + in_quotes(name));
        // The name is compared without its value, so --load 1 --load=2 is refused instead of
        // letting the later one win. -h and --help count as two names.
        if (!seen.insert(name).second)
            return fail(name + " is given twice");
        if (flag && value)
            return fail(name + " takes no value");
        if (!flag && !value) {
            if (i + 1 >= args.size())
                return fail(name + " needs a value");
            // The next argument is taken as the value whatever it looks like, even if it starts
            // with a dash. Advancing i keeps it from being read again as an option or a file.
            value = args[++i];
        }
        if (auto e = apply(cl, name, value.value_or("")))
            return fail(*e);
    }
    // Help and version need no recording and skip the checks between options, but an error met
    // earlier in the arguments has already been returned.
    if (cl.help || cl.version)
        return ParsedCommandLine{cl, {}};
    if (files.empty())
        return fail("no recording given");
    if (files.size() > 1)
        return fail("one recording only; also given " + in_quotes(files[1]));
    cl.recording = files.front();
    // The remaining checks refuse combinations in which an option would have no effect. They wait
    // until all arguments are read, so the order of the options does not matter.
    if (cl.report_kind && cl.out_dir.empty())
        return fail("--report needs --out DIR");
    if (!cl.report_kind && !cl.out_dir.empty())
        return fail("--out goes with --report pdf|txt");
    if (!cl.report_kind && cl.summarise)
        return fail("--summarise goes with --report pdf|txt");
    // The code and measure files and the report are built from OWAS observations, so a run with
    // REBA alone has nothing to put in them.
    if (!has_owas(cl.settings.method) && cl.codes)
        return fail("--codes needs --method owas or both");
    if (!has_owas(cl.settings.method) && cl.measures)
        return fail("--csv needs --method owas or both");
    if (!has_owas(cl.settings.method) && cl.report_kind)
        return fail("--report needs --method owas or both");
    if (!has_reba(cl.settings.method) && cl.reba_scores)
        return fail("--reba-scores needs --method reba or both");
    return ParsedCommandLine{cl, {}};
}

// The ranges and defaults are typed into this text by hand. A change to a limit in apply, to the
// REBA threshold specs or to a default setting has to be repeated here.
std::string usage_text() {
    return "Usage: posturion-assess [options] RECORDING.csv\n"
           "Assesses a skeleton recording with OWAS, REBA or both, as the assessment windows would watch it live.\n"
           "\n"
           "  --sensor K                 the recording's sensor that acts as Device 1 (1..4; 1)\n"
           "  --frequency N              observations per unit (1..59; 5)\n"
           "  --per second|minute|hour   unit of the frequency (second)\n"
           "  --load 1|2|3               load: below 10 kg, 10-20 kg, above 20 kg (1)\n"
           "  --no-inferred              skip ticks with an inferred or not-tracked key joint\n"
           "  --thresholds T,L,R,S,K     trunk straight up 0..30, lateralisation 0..30, torsion 0..30 (degrees),\n"
           "                             feet 1..30 (cm), straight legs 120..170 (degrees) (20,20,10,5,150)\n"
           "  --smoothing S,C,P,J,M      smoothing, correction, prediction 0..10 (tenths), jitter radius,\n"
           "                             maximum deviation radius 0..100 (cm) (5,5,5,5,4)\n"
           "  --height CM                skeleton height for constant limb lengths (100..220; 175)\n"
           "  --no-limb-length           keep the limb lengths the sensor measured\n"
           "  --seated                   seated skeleton\n"
           "  --not-centered             do not centre the skeleton on the hip centre\n"
           "  --codes FILE.csv           write every observation's code and category\n"
           "  --csv FILE.csv             write every observation's code with the measures behind it\n"
           "  --report pdf|txt --out DIR write the report (owas.pdf or owas.txt, and Report.ndr) into DIR\n"
           "  --summarise                the report's observation table as runs of equal codes, each with\n"
           "                             its count and time span (one row per observation by default)\n"
           "  --method owas|reba|both    the assessments to run (owas)\n"
           "  --reba-frequency N         REBA evaluations per second (1..10; 5)\n"
           "  --reba-thresholds T,L,R,NL,NR,A,E\n"
           "                             trunk straight up 0..10, trunk lateralisation 0..30, trunk torsion 0..20,\n"
           "                             neck lateralisation 0..30, neck torsion 0..20, abduction 0..30 (degrees),\n"
           "                             shoulder elevation 0..20 (hundredths) (5,5,10,10,10,5,3)\n"
           "  --reba-load N              REBA load/force score (0..3; 0)\n"
           "  --reba-coupling N          REBA coupling score (0..3; 0)\n"
           "  --reba-activity N          REBA activity score (0..3; 0)\n"
           "  --reba-scores FILE.csv     write every REBA evaluation's angles and scores\n"
           "  -h, --help                 show this help\n"
           "  --version                  show the version\n";
}

std::string frequency_text(const AssessSettings& s) { return owas::frequency_text(s.frequency, s.unit); }

// Builds the text printed after a successful run. The recording line comes first for every method,
// then the OWAS part if it was run, then the REBA part.
std::string summary_text(const Pipeline& pipeline, const std::string& recording_name) {
    const owas::ObservationCycle& cycle = pipeline.cycle();
    const AssessSettings& s = pipeline.settings();
    std::ostringstream o;
    o << "Recording:     " << recording_name << ", sensor " << s.sensor << ", " << pipeline.frames_seen() << " frames";
    // Without a frame there is no first or last time to show.
    if (pipeline.frames_seen() > 0)
        o << ", " << pipeline.first_ms() << " to " << pipeline.last_ms() << " ms";
    o << '\n';
    // With REBA alone the OWAS cycle is not consulted for any line below, so the text ends here.
    if (!has_owas(s.method)) {
        o << reba_summary_text(pipeline);
        return o.str();
    }
    o << "Frequency:     " << frequency_text(s) << " (every " << pipeline.interval_ms() << " ms)\n";
    o << "Load:          " << owas::load_text(s.load - 1) << '\n';
    o << "Ticks:         " << pipeline.ticks() << '\n';
    o << "Observations:  " << cycle.num_observaciones() << '\n';
    o << "Inferred:      " << cycle.cuenta_inferidos() << '\n';
    o << "Not Tracked:   " << cycle.cuenta_no_seguidos() << '\n';
    o << "Observed time: " << owas::observed_seconds(cycle.tiempo_owas()) << '\n';

    const owas::PercentDisplay pd = cycle.percent_display();
    o << "\nPercent of time in posture\n";
    // Zero matches no segment letter, so the first row always prints its heading. Later rows print
    // one only when the segment changes, and the others are padded with seven spaces to keep the
    // columns in line.
    char segment = 0;
    // Positions are numbered from 1, while the table and the display rows are indexed from 0.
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
    if (has_reba(s.method))
        o << reba_summary_text(pipeline);
    return o.str();
}

// The columns here and the order of writing in measures_row must change together, since nothing
// else ties a value to its name.
std::string measures_header() {
    return "num,time_ms,trunk,arms,legs,load,category,trunk_flexion,lateral_bending,torsion,"
           "left_shoulder_y_mm,left_elbow_y_mm,right_shoulder_y_mm,right_elbow_y_mm,left_knee_angle,"
           "right_knee_angle,feet_height_difference_mm,hip_speed_cm_s\n";
}

// Builds one line for one observation. Each value after the first writes its own comma in front,
// so an empty measure still holds its column.
std::string measures_row(std::size_t num, std::int64_t time_ms, int category, const owas::ClassificationResult& r) {
    std::string row = std::to_string(num) + ',' + std::to_string(time_ms);
    for (int v : {r.trunk, r.arms, r.legs, r.load, category})
        row += ',' + std::to_string(v);
    // Angles with two decimals; a measure that is not a number stays empty.
    auto decimal = [&](double v) {
        row += ',';
        if (std::isfinite(v))
            row += assessment::format_decimal(v, 2, 2);
    };
    for (float a : {r.flexion.degrees, r.lateralisation.degrees, r.torsion.degrees})
        decimal(a);
    for (int h : r.arm_heights_mm)
        row += ',' + std::to_string(h);
    decimal(r.knee_left);
    decimal(r.knee_right);
    row += ',' + std::to_string(r.feet_gap_mm);
    // A missing speed leaves only the comma, so the row keeps the same number of columns and
    // differs from a measured speed of 0.
    if (r.speed_cm_s)
        decimal(*r.speed_cm_s);
    else
        row += ',';
    row += '\n';
    return row;
}

std::string codes_csv(const owas::ObservationCycle& cycle) {
    std::string text = "num,time_ms,trunk,arms,legs,load,category\n";
    const auto& history = cycle.history();
    const auto times = cycle.chart_times();
    // The 24 bytes per row are only an estimate that saves repeated growth; longer rows still fit,
    // because the string grows as needed.
    text.reserve(text.size() + history.size() * 24);
    // Observation numbers start at 1 in codigo and in the file, but times starts at 0: observation
    // 1 takes times[0].
    for (std::size_t n = 1; n <= history.size(); ++n) {
        const owas::ObservationCodes& r = history.codigo(n);
        text += std::to_string(n);
        text += ',';
        text += std::to_string(times[n - 1]);
        for (int v : {r.espalda, r.brazos, r.piernas, r.carga, r.riesgo}) {
            text += ',';
            text += std::to_string(v);
        }
        text += '\n';
    }
    return text;
}

std::map<std::string, std::string> report_items(const Pipeline& pipeline) {
    const AssessSettings& s = pipeline.settings();
    // The load goes in as an index from 0, so the user's class 1 becomes 0 and class 3 becomes 2.
    return owas::report_items(pipeline.cycle(), {s.frequency, s.unit, s.load - 1, s.thresholds});
}

// Messages and progress go to err and only help, version or the summary to out, so the summary can
// be redirected by itself. An early return before commit leaves the outputs uncommitted.
int run_assess(const std::vector<std::string>& args, const Environment& env, std::ostream& out, std::ostream& err) {
    // For mistakes in the arguments: adds the hint about --help and gives the usage exit code.
    // Faults in files or the environment go through failure below, which has its own code and no
    // hint.
    auto usage_error = [&](const std::string& message) {
        err << kProgram << ": " << message << "\n"
            << "Try '" << kProgram << " --help'.\n";
        return kExitUsage;
    };
    auto failure = [&](const std::string& message) {
        err << kProgram << ": " << message << '\n';
        return kExitFailure;
    };

    const ParsedCommandLine parsed = parse_command_line(args);
    if (!parsed.value)
        return usage_error(parsed.error);
    const CommandLine& cl = *parsed.value;
    if (cl.help) {
        out << usage_text();
        return kExitOk;
    }
    if (cl.version) {
        out << kProgram << ' ' << POSTURION_VERSION << '\n';
        return kExitOk;
    }

    // Everything that can fail is looked at before the recording is assessed.
    std::error_code ec;
    // Stays null for a text report and for a run without a report.
    report::DocumentRenderer* pdf = nullptr;
    if (cl.report_kind) {
        const fs::path dir = cl.out_dir;
        if (!fs::is_directory(dir, ec))
            return usage_error("--out " + in_quotes(cl.out_dir) + " is not an existing folder");
        if (!writable_folder(dir))
            return failure(cl.out_dir + ": the folder is not writable");
        const fs::path project = env.program_dir / report::kProjectFileName;
        // The loaded project is dropped at once. The load only shows early that the file can be
        // read; run_report is given the path later.
        if (auto p = report::load_project(project); !p)
            return failure(p.error.text());
        if (*cl.report_kind == report::OutputKind::Pdf) {
            // Both the factory and what it returns may be null, and either case means that there
            // is no PDF output. This is found before the recording is read.
            pdf = env.pdf_renderer ? env.pdf_renderer() : nullptr;
            if (!pdf)
                return failure("PDF output is not available in this build; use --report txt");
        }
    }
    // A CSV output goes into an existing, writable folder and never over the
    // recording or the other CSV output.
    auto check_csv = [&](const std::string& option, const std::string& file) -> std::optional<int> {
        // Returns the exit code to leave with, after the message has been printed, or nothing when
        // the path can be used.
        const fs::path path = file;
        if (fs::is_directory(path, ec))
            return usage_error(option + " " + in_quotes(file) + " is a folder");
        const fs::path parent = path.parent_path();
        if (!parent.empty() && !fs::is_directory(parent, ec))
            return usage_error(option + " " + in_quotes(file) + ": the folder " + in_quotes(parent.string()) +
                               " does not exist");
        if (!writable_folder(parent))
            return failure(file + ": the folder is not writable");
        // Compares the files themselves, so another spelling or a link to the recording is caught
        // too. An output that does not exist yet gives false with an error in ec, which is the
        // ordinary case and is ignored.
        if (fs::equivalent(path, cl.recording, ec))
            return usage_error(option + " " + in_quotes(file) + " would overwrite the recording");
        return std::nullopt;
    };
    if (cl.codes)
        if (auto e = check_csv("--codes", *cl.codes))
            return *e;
    if (cl.measures) {
        if (auto e = check_csv("--csv", *cl.measures))
            return *e;
        // The names are compared as text first, because equivalent cannot match two files that do
        // not exist yet. These two pairs and the one checked under --reba-scores cover each
        // pairing of the three CSV files.
        for (const std::optional<std::string>& other : {cl.codes, cl.reba_scores})
            if (other && (*other == *cl.measures || fs::equivalent(*other, *cl.measures, ec)))
                return usage_error("--csv names the same file as " +
                                   std::string(other == cl.codes ? "--codes" : "--reba-scores"));
    }
    if (cl.reba_scores) {
        if (auto e = check_csv("--reba-scores", *cl.reba_scores))
            return *e;
        if (cl.codes && (*cl.codes == *cl.reba_scores || fs::equivalent(*cl.codes, *cl.reba_scores, ec)))
            return usage_error("--reba-scores and --codes name the same file");
    }

    // Every output is declared before anything is written: none may be an
    // input, another output, or anything but a regular file.
    platform::OutputFiles outputs;
    outputs.add_input(cl.recording);
    outputs.add_input(env.program_dir / report::kProjectFileName);
    // Each file keeps the option it came from, so a refusal can name what the user typed. The two
    // report files both go under --out.
    std::vector<std::pair<std::string, fs::path>> declared;
    for (const auto& [option, file] :
         {std::pair{"--codes", cl.codes}, std::pair{"--csv", cl.measures}, std::pair{"--reba-scores", cl.reba_scores}})
        if (file)
            declared.emplace_back(option, *file);
    if (cl.report_kind) {
        const fs::path dir = cl.out_dir;
        declared.emplace_back("--out", dir / report::kIntermediateFileName);
        declared.emplace_back(
            "--out", dir / (*cl.report_kind == report::OutputKind::Pdf ? report::kPdfFileName : report::kTextFileName));
    }
    for (const auto& [option, file] : declared)
        if (const platform::Status st = outputs.add(file); !st)
            return usage_error(option + " " + st.error().text());

    // The measures are written as they are made.
    std::ostream* measures = nullptr;
    if (cl.measures) {
        platform::Status st = platform::Status::ok();
        // Opened before the recording is read, because each observation writes its row during the
        // read. The pointer stays null without --csv, and later steps test it for that.
        measures = outputs.open(*cl.measures, st);
        if (!measures)
            return failure(st.error().text());
        *measures << measures_header();
    }

    // The recording is read, checked and assessed frame by frame; a fault
    // anywhere refuses it whole and nothing is written.
    Pipeline pipeline(cl.settings, owas::kHistoryCapacity, env.clock);
    if (measures)
        pipeline.on_observation = [&](const owas::TickOutcome& o) {
            // The callback relies on the observation already being in the history: the newest one
            // has number n, equal to the size, and its time is at n - 1. The measures themselves
            // come from the outcome, which the history does not supply here.
            const owas::ObservationCycle& cycle = pipeline.cycle();
            const std::size_t n = cycle.history().size();
            *measures << measures_row(n, cycle.chart_times()[n - 1], cycle.history().codigo(n).riesgo,
                                      o.classification);
        };
    ProgressLine progress(err, env.show_progress, fs::path(cl.recording).filename().string());
    const platform::Status read = recording::stream_recording(
        cl.recording, [&](const recording::RecordedFrame& f) { pipeline.feed(f); },
        [&](std::uintmax_t done, std::uintmax_t total) { progress.show(done, total); });
    // Cleared before the result is looked at, so that an error message starts on an empty line.
    progress.clear();
    if (!read)
        return failure(read.error().text());
    // Called once, after the last frame and only when the whole recording was read without a
    // fault; the counts and results below are taken after it.
    pipeline.finish();
    // A valid file can still lack the chosen sensor, for example with --sensor 2 on a recording of
    // sensor 1. That ends the run as a failure instead of leaving empty outputs.
    if (pipeline.frames_seen() == 0)
        return failure(cl.recording + ": the recording holds no frames of sensor " +
                       std::to_string(cl.settings.sensor));
    // A full history is a warning, not a failure: the observations made so far are still written
    // and the exit code stays that of success.
    if (pipeline.capacity_reached())
        err << kProgram << ": warning: " << owas::CapacityMessage{}.text
            << " The rest of the recording was not assessed.\n";

    // Nothing takes its place until every output is written.
    if (cl.report_kind) {
        report::RunRequest request;
        request.project = env.program_dir / report::kProjectFileName;
        request.app_dir = cl.out_dir;
        // The report writes through the same OutputFiles as the CSV files, so they all take their
        // places in one commit.
        request.outputs = &outputs;
        request.items = report_items(pipeline);
        owas::set_observation_table(request, pipeline.cycle(), cl.summarise);
        request.kind = *cl.report_kind;
        // Charts are prepared for the PDF only; a text report goes without them.
        if (request.kind == report::OutputKind::Pdf)
            request.charts = owas::report_charts(pipeline.cycle());
        // Zero means that no print time was given, and request.date then keeps its default.
        if (env.print_datetime != 0)
            request.date = report::format_datetime(env.print_datetime);
        if (has_reba(cl.settings.method))
            request.sections = {reba_report_section(pipeline)};
        if (const report::RunResult r = report::run_report(request, pdf); !r.status)
            return failure(r.status.error().text());
    }
    if (cl.codes)
        if (const platform::Status st = outputs.write(*cl.codes, codes_csv(pipeline.cycle())); !st)
            return failure(st.error().text());
    if (cl.reba_scores)
        if (const platform::Status st = outputs.write(*cl.reba_scores, reba_scores_csv(pipeline)); !st)
            return failure(st.error().text());
    // The measures were written row by row, so this file needs closing where the others are
    // written in one call. Closing also reports a fault met in the earlier writes, and it has to
    // come before the commit.
    if (measures)
        if (const platform::Status st = outputs.close(*cl.measures); !st)
            return failure(st.error().text());
    if (const platform::Status st = outputs.commit(); !st)
        return failure(st.error().text());

    // Printed last, so a summary on out means that the commit has succeeded.
    out << summary_text(pipeline, cl.recording);
    return kExitOk;
}

}  // namespace assess
