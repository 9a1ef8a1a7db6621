/*
 * Turns the text of a scenario into a Scenario, reading line by line and stopping at the first
 * error. The first word of a line decides its meaning: a person line opens a new person, and step
 * lines add to the person opened last, so their order matters. Poses are remembered by name while
 * one person is read, which lets later steps repeat or build on them. The free functions feed this
 * parser from a string, a file or the built-in texts, and the last one chooses between a built-in
 * name and a path.
 */
#include "runtimes/sim/worker/scenario.h"

#include <cmath>
#include <map>
#include <sstream>

#include "platform/text_reader.h"
#include "runtimes/sim/worker/builtin_scenarios.h"

namespace sim {
namespace {

bool parse_float(std::string_view s, float& out) {
    const auto v = platform::parse_number<float>(s);
    if (v)
        out = *v;
    return v.has_value();
}

std::string quoted(std::string_view s) { return platform::quoted(std::string(s)); }

// Holds the state of one parse. An instance serves a single run, because the finished scenario is
// moved out at the end.
class Parser {
public:
    Parser(std::string_view text, std::string file) : text_(text), file_(std::move(file)) {}

    platform::Parsed<Scenario> run() {
        platform::LineReader lines(text_);
        std::string_view line;
        while (lines.next(line)) {
            line_ = lines.number();
            // A # starts a comment wherever it stands, so a description or a name cannot contain
            // one.
            if (const auto hash = line.find('#'); hash != std::string_view::npos)
                line = line.substr(0, hash);
            if (!parse_line(line))
                return platform::Parsed<Scenario>::fail(error_);
        }
        line_ = 0;
        if (scenario_.people.empty())
            return fail("the scenario has no 'person'");
        for (const PersonScript& p : scenario_.people)
            if (p.steps.empty()) {
                // Reading is over, so the line that opened this person is looked up to point the
                // message at it.
                line_ = person_lines_[p.name];
                return fail("person " + quoted(p.name) + " has no steps");
            }
        // Without a scenario line the name comes from the file name: dir/lift.v2.scenario gives
        // lift.v2, since only the last extension is cut. A leading dot is kept, and an empty file
        // name gives "scenario".
        if (scenario_.name.empty()) {
            std::string stem = file_;
            if (const auto slash = stem.find_last_of('/'); slash != std::string::npos)
                stem = stem.substr(slash + 1);
            if (const auto dot = stem.rfind('.'); dot != std::string::npos && dot > 0)
                stem = stem.substr(0, dot);
            scenario_.name = stem.empty() ? "scenario" : stem;
        }
        return platform::Parsed<Scenario>::ok(std::move(scenario_));
    }

private:
    platform::Parsed<Scenario> fail(std::string message) {
        set_error(std::move(message));
        return platform::Parsed<Scenario>::fail(error_);
    }
    // Records the message with the current line and returns false, so that a parse method can
    // report and leave in one return statement.
    bool set_error(std::string message) {
        error_ = {file_, line_, 0, std::move(message)};
        return false;
    }

    bool parse_line(std::string_view line) {
        const auto words = platform::split_words(line);
        if (words.empty())
            return true;
        const std::string_view keyword = words.front();
        if (keyword == "scenario") {
            if (words.size() != 2)
                return set_error("'scenario' takes one name");
            if (!scenario_.people.empty())
                return set_error("'scenario' must come before the first 'person'");
            if (!scenario_.name.empty())
                return set_error("a second 'scenario' line");
            scenario_.name = words[1];
            return true;
        }
        if (keyword == "description") {
            // The text is taken from the line and not from the words, which keeps the spacing
            // inside it. The search finds the keyword itself, as that is the first word. A later
            // description replaces an earlier one.
            const auto start = line.find("description") + std::string_view("description").size();
            std::string_view rest = line.substr(start);
            while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t'))
                rest.remove_prefix(1);
            while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t'))
                rest.remove_suffix(1);
            scenario_.description = rest;
            return true;
        }
        if (keyword == "person")
            return parse_person(words);
        if (keyword == "posture" || keyword == "walk" || keyword == "absent") {
            if (scenario_.people.empty())
                return set_error(quoted(keyword) + " needs a 'person' line before it");
            return parse_step(words);
        }
        return set_error("unknown keyword " + quoted(keyword) +
                         " (expected scenario, description, person, posture, walk or absent)");
    }

    // key=value pairs after the first skip words; a repeated key is refused.
    bool key_values(const std::vector<std::string_view>& words, std::size_t skip,
                    std::vector<std::pair<std::string_view, std::string_view>>& out) {
        for (std::size_t i = skip; i < words.size(); ++i) {
            // Splits at the first =, so a=b=c gives key a and value b=c. An empty key is refused
            // here, while an empty value is passed on for the caller to judge.
            const auto eq = words[i].find('=');
            if (eq == std::string_view::npos || eq == 0)
                return set_error("expected key=value, found " + quoted(words[i]));
            const std::string_view key = words[i].substr(0, eq);
            for (const auto& [k, v] : out)
                if (k == key)
                    return set_error("key " + quoted(key) + " given twice");
            out.emplace_back(key, words[i].substr(eq + 1));
        }
        return true;
    }

    // Both bounds are allowed values. out is written before the range check, so after a failure it
    // may hold the refused number and the caller has to give up on the line.
    bool number(std::string_view key, std::string_view value, float& out, float lo, float hi) {
        if (!parse_float(value, out))
            return set_error(quoted(key) + " needs a number, found " + quoted(value));
        if (out < lo || out > hi) {
            std::ostringstream s;
            s << quoted(key) << " must be between " << lo << " and " << hi << ", found " << value;
            return set_error(s.str());
        }
        return true;
    }

    bool parse_person(const std::vector<std::string_view>& words) {
        // A word with = in it is a key, so "person height=1.8" is reported as a missing name.
        if (words.size() < 2 || words[1].find('=') != std::string_view::npos)
            return set_error("'person' needs a name");
        PersonScript p;
        p.name = words[1];
        for (const PersonScript& other : scenario_.people)
            if (other.name == p.name)
                return set_error("person " + quoted(p.name) + " defined twice");
        std::vector<std::pair<std::string_view, std::string_view>> kv;
        if (!key_values(words, 2, kv))
            return false;
        for (const auto& [key, value] : kv) {
            bool ok = true;
            if (key == "height")
                ok = number(key, value, p.height, 1.0f, 2.3f);
            else if (key == "x")
                ok = number(key, value, p.x, -20.0f, 20.0f);
            else if (key == "z")
                ok = number(key, value, p.z, -20.0f, 20.0f);
            else if (key == "heading")
                ok = number(key, value, p.heading, -360.0f, 360.0f);
            else
                return set_error("unknown key " + quoted(key) + " for 'person' (height, x, z, heading)");
            if (!ok)
                return false;
        }
        person_lines_[p.name] = line_;
        scenario_.people.push_back(std::move(p));
        // Each person starts with no postures, so a name defined for one person cannot be used
        // with like by the next.
        postures_.clear();
        return true;
    }

    // Takes exactly five characters: 2-1-4 gives trunk 2, arms 1, legs 4. Anything but a digit is
    // read as 0, which no field allows. code is written only after all checks pass.
    bool parse_owas(std::string_view value, OwasCode& code) {
        int d[3] = {0, 0, 0};
        const bool shape = value.size() == 5 && value[1] == '-' && value[3] == '-';
        if (shape)
            for (int i = 0; i < 3; ++i) {
                const char c = value[static_cast<std::size_t>(2 * i)];
                d[i] = (c >= '0' && c <= '9') ? c - '0' : 0;
            }
        if (!shape || d[0] == 0 || d[1] == 0 || d[2] == 0)
            return set_error("'owas' needs trunk-arms-legs digits such as 2-1-4, found " + quoted(value));
        if (d[0] > 4)
            return set_error("'owas' trunk digit must be 1 to 4");
        if (d[1] > 3)
            return set_error("'owas' arms digit must be 1 to 3");
        if (d[2] < 2 || d[2] > 7)
            return set_error("'owas' legs digit must be 2 to 7 (sitting, 1, is never classified)");
        code = {d[0], d[1], d[2]};
        return true;
    }

    bool parse_step(const std::vector<std::string_view>& words) {
        Step step;
        step.line = line_;
        std::size_t skip = 1;
        const std::string_view keyword = words.front();
        if (keyword == "posture") {
            step.kind = StepKind::Posture;
            if (words.size() < 2 || words[1].find('=') != std::string_view::npos)
                return set_error("'posture' needs a name");
            step.name = words[1];
            skip = 2;
        } else if (keyword == "walk") {
            step.kind = StepKind::Walk;
            // number() accepts 0 to 60 for transition, so a negative value can only mean that the
            // walk line gave none.
            step.transition_s = -1;  // chosen below
        } else {
            step.kind = StepKind::Absent;
            step.transition_s = 0;
        }
        std::vector<std::pair<std::string_view, std::string_view>> kv;
        if (!key_values(words, skip, kv))
            return false;

        bool has_angles = false, has_like = false, has_to = false, has_hold = false;
        // "like" starts from an earlier posture, whatever order the keys come in.
        for (const auto& [key, value] : kv) {
            // A separate pass is needed because like copies a whole pose: in "posture b x=1
            // like=a", a copy made in key order would wipe out the x=1.
            if (key != "like" || step.kind != StepKind::Posture)
                continue;
            const auto it = postures_.find(std::string(value));
            if (it == postures_.end())
                return set_error("'like' names no earlier posture of this person: " + quoted(value));
            // The copy brings the earlier x, z and heading too, but has_position and has_heading
            // stay false unless this line sets them.
            step.pose = it->second;
            has_like = true;
        }
        for (const auto& [key, value] : kv) {
            bool ok = true;
            const bool posture = step.kind == StepKind::Posture;
            const bool walk = step.kind == StepKind::Walk;
            if (key == "hold" && !walk) {
                ok = number(key, value, step.hold_s, 0.0f, 3600.0f);
                has_hold = true;
            } else if (key == "transition" && !(step.kind == StepKind::Absent)) {
                ok = number(key, value, step.transition_s, 0.0f, 60.0f);
            } else if (key == "owas" && !(step.kind == StepKind::Absent)) {
                OwasCode code;
                ok = parse_owas(value, code);
                step.owas = code;
            } else if (key == "x" && posture) {
                ok = number(key, value, step.pose.x, -20.0f, 20.0f);
                step.has_position = true;
            } else if (key == "z" && posture) {
                ok = number(key, value, step.pose.z, -20.0f, 20.0f);
                step.has_position = true;
            } else if (key == "heading" && posture) {
                ok = number(key, value, step.pose.heading, -360.0f, 360.0f);
                step.has_heading = true;
            } else if (key == "speed" && walk) {
                ok = number(key, value, step.speed, 0.1f, 5.0f);
            } else if (key == "to" && walk) {
                const auto comma = value.find(',');
                if (comma == std::string_view::npos || !parse_float(value.substr(0, comma), step.to_x) ||
                    !parse_float(value.substr(comma + 1), step.to_z))
                    return set_error("'to' needs x,z in metres, found " + quoted(value));
                has_to = true;
            } else if (key == "like" && posture) {
                continue;  // applied before the loop
            } else if (float* angle = step.kind == StepKind::Absent ? nullptr : body::pose_angle(step.pose, key)) {
                // Walks come here too and may set angles on their pose. An absence gets a null
                // pointer above, which leaves hold as its one key.
                ok = number(key, value, *angle, -180.0f, 180.0f);
                has_angles = true;
            } else {
                return set_error("unknown key " + quoted(key) + " for " + quoted(keyword) +
                                 (step.kind == StepKind::Absent ? std::string(" (hold)") : std::string()));
            }
            if (!ok)
                return false;
        }
        if (step.kind == StepKind::Walk && !has_to)
            return set_error("'walk' needs to=x,z");
        if (step.kind == StepKind::Absent && !has_hold)
            return set_error("'absent' needs hold=seconds");
        // "posture stand hold=2" after an earlier stand takes this branch. Keys such as hold, x or
        // heading do not count as angles, so they may accompany the bare name.
        if (step.kind == StepKind::Posture && !has_angles && !has_like) {
            // A bare name repeats an earlier posture of this person.
            const auto it = postures_.find(step.name);
            if (it != postures_.end()) {
                // The whole pose is replaced, so this line's own place and heading are saved and
                // put back; otherwise "posture stand x=1" would lose its x=1.
                const body::Pose keep = step.pose;
                step.pose = it->second;
                step.pose.x = keep.x;
                step.pose.z = keep.z;
                step.pose.heading = keep.heading;
            }
        }
        // Giving angles or like redefines the posture for later lines, while a bare repeat leaves
        // the stored pose as it was. An unknown bare name is stored with the default angles, so
        // later lines can refer to it.
        if (step.kind == StepKind::Posture && (has_angles || has_like || !postures_.contains(step.name)))
            postures_[step.name] = step.pose;
        scenario_.people.back().steps.push_back(std::move(step));
        return true;
    }

    std::string_view text_;
    std::string file_;
    int line_ = 0;
    Scenario scenario_;
    platform::FileError error_;
    std::map<std::string, body::Pose> postures_;  // of the current person
    std::map<std::string, int> person_lines_;
};

}  // namespace

platform::Parsed<Scenario> parse_scenario(std::string_view text, const std::string& file_name) {
    return Parser(text, file_name).run();
}

platform::Parsed<Scenario> load_scenario_file(const std::string& path) {
    return platform::parse_text_file<Scenario>(
        path, "scenario file", kMaxScenarioBytes,
        [](std::string_view text, const std::string& file) { return parse_scenario(text, file); });
}

// Gives nothing both for an unknown name and for a built-in text that fails to parse, so callers
// cannot tell the two apart. The added extension is cut off again if the parser has to derive the
// name.
std::optional<Scenario> builtin_scenario(std::string_view name) {
    for (const BuiltinScenarioText& b : builtin_scenario_texts())
        if (b.name == name) {
            auto parsed = parse_scenario(b.text, std::string(b.name) + ".scenario");
            if (parsed)
                return std::move(*parsed.value);
            return std::nullopt;
        }
    return std::nullopt;
}

std::vector<std::string> builtin_scenario_names() {
    std::vector<std::string> names;
    for (const BuiltinScenarioText& b : builtin_scenario_texts())
        names.emplace_back(b.name);
    return names;
}

// A built-in name wins over a file of the same name; ./standing reaches such a file, since the
// lookup compares the whole string.
platform::Parsed<Scenario> resolve_scenario(const std::string& name_or_path) {
    if (auto builtin = builtin_scenario(name_or_path))
        return platform::Parsed<Scenario>::ok(std::move(*builtin));
    // A word without slash or dot is taken for a wrong built-in name and answered with the list of
    // names, without looking for a file. A file without extension therefore needs a path such as
    // ./lift.
    if (name_or_path.find('/') == std::string::npos && name_or_path.find('.') == std::string::npos) {
        std::string names;
        for (const std::string& n : builtin_scenario_names())
            names += (names.empty() ? "" : ", ") + n;
        return platform::Parsed<Scenario>::fail(
            {{}, 0, 0, "no built-in scenario " + quoted(name_or_path) + " (built-in: " + names + ")"});
    }
    return load_scenario_file(name_or_path);
}

}  // namespace sim
