/*
 * Turns the evaluations held by a Pipeline into a CSV text, a plain-text summary and a report
 * section. The CSV comes from one table of columns, each pairing a heading with a function that
 * formats its cell, so headings and cells stay in step. The summary and the section instead count
 * the evaluations by score and by action level first, then print those counts with shared caption
 * and percentage helpers. The pipeline is only read, and the column table, built on first use, is
 * the only state kept between calls.
 */
#include "assess/reba_output.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>
#include <vector>

#include "assessment/core/number_format.h"
#include "owas/core/report_items.h"

namespace assess {
namespace {

using E = const RebaEvaluation&;

// The CSV heading uses name and each row calls value, so a column's place in the file is its place
// in the vector.
struct Column {
    std::string name;
    std::function<std::string(E)> value;
};

// Takes int only: the 64-bit times and counts go to std::to_string directly, because passing
// through here would narrow them.
std::string number(int v) { return std::to_string(v); }

// Angles and offsets with a fixed number of decimals; empty when not a number.
std::string decimals(double v, int places) {
    // Passing places as both minimum and maximum keeps trailing zeros, so 12.5 with two places
    // gives "12.50". The finiteness test has to come first, since format_decimal would otherwise
    // write "NAN" or "INF" into the cell.
    return std::isfinite(v) ? assessment::format_decimal(v, places, places) : "";
}

std::string degrees(const reba::ShownAngle& a) { return decimals(a.degrees, 2); }

// A score of the published method: empty for an evaluation that stopped early.
template <typename Get>
std::function<std::string(E)> published(Get get) {
    // The getter is captured by value because the returned function outlives this call. An
    // evaluation without a score still yields a cell, an empty one, so its row keeps the same
    // number of commas as the heading.
    return [get](E e) { return e.score ? std::to_string(get(*e.score)) : std::string(); };
}

// The member pointer selects the left or right arm, so one list of columns serves both. The
// lambdas copy it because they stay in the column table after this function returns. The
// parentheses in (e.p.*arm).flexion are required, as the dot binds tighter than the .* operator.
void upper_arm_columns(std::vector<Column>& c, const std::string& side, reba::UpperArm reba::Puntuaciones::*arm) {
    const std::string u = "upper_arm_" + side;
    c.push_back({u + "_flexion", [arm](E e) { return degrees((e.p.*arm).flexion); }});
    c.push_back({u + "_elevation", [arm](E e) { return decimals((e.p.*arm).elevation, 4); }});
    c.push_back({u + "_flexion_score", [arm](E e) { return number((e.p.*arm).flexion_score); }});
    c.push_back({u + "_elevation_score", [arm](E e) { return number((e.p.*arm).elevation_score); }});
    c.push_back({u + "_abduction_score", [arm](E e) { return number((e.p.*arm).abduction_score); }});
    c.push_back({u, [arm](E e) { return number((e.p.*arm).score); }});
}

void side_columns(std::vector<Column>& c, const std::string& side, reba::SideScore reba::RebaScore::*s) {
    // This cell tests e.score itself instead of using published, which formats with std::to_string
    // and could not give two fixed decimals. The expression *e.score.*s reads as (*e.score).*s, so
    // the optional is dereferenced before the side is selected.
    c.push_back({"wrist_" + side, [s](E e) { return e.score ? decimals((*e.score.*s).wrist_degrees, 2) : ""; }});
    c.push_back({"wrist_score_" + side, published([s](const reba::RebaScore& r) { return (r.*s).wrist; })});
    c.push_back({"table_b_" + side, published([s](const reba::RebaScore& r) { return (r.*s).table_b; })});
    c.push_back({"score_b_" + side, published([s](const reba::RebaScore& r) { return (r.*s).score_b; })});
    c.push_back({"table_c_" + side, published([s](const reba::RebaScore& r) { return (r.*s).table_c; })});
    c.push_back({"reba_" + side, published([s](const reba::RebaScore& r) { return (r.*s).reba; })});
}

const std::vector<Column>& columns() {
    // Initialised once, on the first call, and then kept for the life of the program, which is why
    // callers can hold the returned reference.
    static const std::vector<Column> kColumns = [] {
        std::vector<Column> c = {
            {"time_ms", [](E e) { return std::to_string(e.time_ms); }},
            {"tracked_ms", [](E e) { return std::to_string(e.tracked_ms); }},
            {"steps", [](E e) { return number(e.steps); }},
            {"trunk_flexion", [](E e) { return degrees(e.p.trunk_flexion); }},
            {"trunk_lateral", [](E e) { return degrees(e.p.trunk_lateral); }},
            {"trunk_torsion", [](E e) { return degrees(e.p.trunk_torsion); }},
            {"trunk_flexion_score", [](E e) { return number(e.p.trunk_flexion_score); }},
            {"trunk_lateral_score", [](E e) { return number(e.p.trunk_lateral_score); }},
            {"trunk_torsion_score", [](E e) { return number(e.p.trunk_torsion_score); }},
            {"trunk", [](E e) { return number(e.p.trunk); }},
            {"neck_flexion", [](E e) { return degrees(e.p.neck_flexion); }},
            {"neck_lateral", [](E e) { return degrees(e.p.neck_lateral); }},
            {"neck_flexion_score", [](E e) { return number(e.p.neck_flexion_score); }},
            {"neck_lateral_score", [](E e) { return number(e.p.neck_lateral_score); }},
            {"neck", [](E e) { return number(e.p.neck); }},
        };
        upper_arm_columns(c, "left", &reba::Puntuaciones::upper_left);
        upper_arm_columns(c, "right", &reba::Puntuaciones::upper_right);
        // Kept as a second list because the upper arm columns are appended between the neck and
        // these. The order of the appends is the column order of the file, so moving one changes
        // the CSV for its readers.
        const std::vector<Column> rest = {
            {"lower_arm_left_flexion", [](E e) { return degrees(e.p.lower_left.flexion); }},
            {"lower_arm_left", [](E e) { return number(e.p.lower_left.score); }},
            {"lower_arm_right_flexion", [](E e) { return degrees(e.p.lower_right.flexion); }},
            {"lower_arm_right", [](E e) { return number(e.p.lower_right.score); }},
            {"ankle_left_mm", [](E e) { return number(e.p.ankle_left_mm); }},
            {"ankle_right_mm", [](E e) { return number(e.p.ankle_right_mm); }},
            {"support", [](E e) { return number(e.p.support); }},
            {"knee_left", [](E e) { return degrees(e.p.knee_left); }},
            {"knee_right", [](E e) { return degrees(e.p.knee_right); }},
            {"knee_left_score", [](E e) { return number(e.p.knee_left_score); }},
            {"knee_right_score", [](E e) { return number(e.p.knee_right_score); }},
            {"legs", [](E e) { return number(e.p.legs); }},
            {"reba_trunk", published([](const reba::RebaScore& r) { return r.trunk; })},
            {"table_a", published([](const reba::RebaScore& r) { return r.table_a; })},
            {"score_a", published([](const reba::RebaScore& r) { return r.score_a; })},
        };
        c.insert(c.end(), rest.begin(), rest.end());
        side_columns(c, "left", &reba::RebaScore::left);
        side_columns(c, "right", &reba::RebaScore::right);
        c.push_back({"reba", published([](const reba::RebaScore& r) { return r.reba; })});
        c.push_back(
            {"action_level", [](E e) { return e.score ? std::string(action_level_text(e.score->level)) : ""; }});
        return c;
    }();
    return kColumns;
}

std::string percent(std::int64_t part, std::int64_t whole) {
    // Multiplying as double avoids integer division: 1 of 3 gives 33.33%. With a whole of 0, as
    // when no evaluation was complete, the result is 0% and no division takes place.
    return assessment::format_percent(whole > 0 ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0);
}

// "negligible (1)", "low (2-3)", ...
std::string level_caption(reba::ActionLevel level) {
    // Indexed by the numeric value of the level, so the entries must follow the order of the
    // enumerators. The output loops ask for every level below reba::kActionLevelCount, so a new
    // level needs an entry here too.
    constexpr const char* kRanges[] = {"1", "2-3", "4-7", "8-10", "11-15"};
    return std::string(reba::action_level_text(level)) + " (" + kRanges[static_cast<int>(level)] + ")";
}

std::string pad(std::string s, std::size_t width) {
    // The test also protects the unsigned subtraction, which would wrap around to a huge count for
    // a longer text. Such a text is returned uncut and pushes the following column to the right.
    if (s.size() < width)
        s.append(width - s.size(), ' ');
    return s;
}

std::string task_text(const reba::TaskScores& t) {
    return "load/force " + number(t.load) + ", coupling " + number(t.coupling) + ", activity " + number(t.activity);
}

}  // namespace

std::string reba_scores_csv(const Pipeline& pipeline) {
    const std::vector<Column>& cs = columns();
    std::string text;
    for (std::size_t k = 0; k < cs.size(); ++k)
        text += (k ? "," : "") + cs[k].name;
    text += '\n';
    for (const RebaEvaluation& e : pipeline.reba_evaluations()) {
        // Cells are written without quoting, so no column may produce a comma or a line break in
        // its text.
        for (std::size_t k = 0; k < cs.size(); ++k) {
            if (k)
                text += ',';
            text += cs[k].value(e);
        }
        text += '\n';
    }
    return text;
}

RebaDistribution reba_distribution(const Pipeline& pipeline) {
    RebaDistribution d;
    for (const RebaEvaluation& e : pipeline.reba_evaluations()) {
        ++d.evaluations;
        // An evaluation that stopped early counts in evaluations only. The score and level counts
        // therefore add up to complete, which is the whole that the percentages are taken of.
        if (!e.score)
            continue;
        ++d.complete;
        // Clamping keeps the index inside the 16 entries: a score of 17 would be counted under 15
        // and one of -1 under 0. The level below is not clamped and must lie within the levels
        // array.
        ++d.scores[static_cast<std::size_t>(std::clamp(e.score->reba, 0, 15))];
        ++d.levels[static_cast<std::size_t>(e.score->level)];
    }
    return d;
}

std::string reba_summary_text(const Pipeline& pipeline) {
    const AssessSettings& s = pipeline.settings();
    const RebaDistribution d = reba_distribution(pipeline);
    const auto& evaluations = pipeline.reba_evaluations();
    std::ostringstream o;
    o << "\nREBA\n";
    o << "Frequency:     " << s.reba_frequency << " per second (every " << pipeline.reba_interval_ms() << " ms)\n";
    o << "Task scores:   " << task_text(s.reba_task) << '\n';
    o << "Ticks:         " << pipeline.reba_ticks() << '\n';
    o << "Evaluations:   " << d.evaluations << " (" << d.complete << " complete)\n";
    // tracked_ms is the REBA clock's reading after its tick, not the length of one step, so the
    // last evaluation holds the total and nothing is summed. The empty test is needed because
    // back() on an empty vector is undefined.
    o << "Tracked time:  " << owas::observed_seconds(evaluations.empty() ? 0 : evaluations.back().tracked_ms) << '\n';
    o << "\nREBA score  Evaluations  Percentage\n";
    // Starts at 1, so anything counted under 0 gets no row although it is still part of complete.
    // The widths 12 and 13 match the heading: "REBA score" and "Evaluations" with two spaces after
    // each.
    for (int score = 1; score <= 15; ++score)
        o << pad(number(score), 12) << pad(std::to_string(d.scores[static_cast<std::size_t>(score)]), 13)
          << percent(d.scores[static_cast<std::size_t>(score)], d.complete) << '\n';
    o << "\nAction level       Evaluations  Percentage\n";
    // The width of 19 is that of "Action level" and the seven spaces after it in the heading; a
    // longer caption would break the alignment.
    for (int k = 0; k < reba::kActionLevelCount; ++k)
        o << pad(level_caption(static_cast<reba::ActionLevel>(k)), 19)
          << pad(std::to_string(d.levels[static_cast<std::size_t>(k)]), 13)
          << percent(d.levels[static_cast<std::size_t>(k)], d.complete) << '\n';
    return o.str();
}

report::Section reba_report_section(const Pipeline& pipeline) {
    const AssessSettings& s = pipeline.settings();
    const RebaDistribution d = reba_distribution(pipeline);
    report::Section section;
    section.title = "REBA score (Hignett and McAtamney, 2000)";
    section.columns = {0.0, 1.8, 3.2};
    // Appends to section by reference, so the order of the calls below is the order of the rows.
    // The cells are taken by value and moved in, and the font is "normal" unless a call names
    // another.
    auto row = [&](std::vector<std::string> cells, const char* font = "normal") {
        section.rows.push_back({std::move(cells), font});
    };
    row({"Frequency:", number(s.reba_frequency) + " per second"});
    row({"Task scores:", task_text(s.reba_task)});
    row({"Evaluations:", std::to_string(d.evaluations) + " (" + std::to_string(d.complete) + " complete)"});
    // An empty list gives a row without cells, which separates the blocks.
    row({});
    row({"REBA score", "Evaluations", "Percentage"}, "bold");
    for (int score = 1; score <= 15; ++score)
        row({number(score), std::to_string(d.scores[static_cast<std::size_t>(score)]),
             percent(d.scores[static_cast<std::size_t>(score)], d.complete)});
    row({});
    row({"Action level", "Evaluations", "Percentage"}, "bold");
    for (int k = 0; k < reba::kActionLevelCount; ++k)
        row({level_caption(static_cast<reba::ActionLevel>(k)), std::to_string(d.levels[static_cast<std::size_t>(k)]),
             percent(d.levels[static_cast<std::size_t>(k)], d.complete)});
    return section;
}

}  // namespace assess
