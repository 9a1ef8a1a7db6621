/*
 * Turns the text of a simulator configuration into settings, or into one error that names the file
 * and line. parse_sim_config() runs a Parser, which reads line by line until the first error,
 * remembers the current section and passes each line to the code for that section. The value
 * helpers report a bad value themselves and return nothing, so callers only skip the assignment.
 * Checks that need the whole text, such as unique ids and events that name a known sensor, wait
 * for finish(), which also sorts the events by time.
 */
#include "runtimes/sim/sim_config.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <utility>

#include "nui/result_names.h"
#include "platform/text_reader.h"

namespace sim {
namespace {

// Folds only A to Z, whatever the locale, so "Yes" equals "yes". The sizes are compared first
// because std::equal reads as many characters from b as a has.
bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

// Includes the carriage return, so one left at the end of a line is trimmed like a space.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Splits at runs of blanks, so extra spaces make no empty words. The views point into s and are
// valid only as long as its text.
std::vector<std::string_view> words(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && is_blank(s[i]))
            ++i;
        std::size_t j = i;
        while (j < s.size() && !is_blank(s[j]))
            ++j;
        // False only when trailing blanks ran to the end, where there is no word to add.
        if (j > i)
            out.push_back(s.substr(i, j - i));
        i = j;
    }
    return out;
}

std::string quoted(std::string_view s) { return platform::quoted(std::string(s)); }

enum class Section { None, Runtime, Sensor, Events };

// Handles one text per object, as run() moves the results out. file_ is only a view, so the
// caller's file name must outlive the parser.
class Parser {
public:
    explicit Parser(std::string_view file_name) : file_(file_name) {}

    platform::Parsed<SimConfig> run(std::string_view text) {
        platform::LineReader lines(text);
        std::string_view line;
        while (!error_ && lines.next(line)) {
            // Set before parsing, because fail() and the stored sensors and events take their line
            // number from here.
            line_ = lines.number();
            parse_line(line);
        }
        // Runs only when every line was accepted, so finish() can rely on complete sensors and
        // events.
        if (!error_)
            finish();
        if (error_)
            return platform::Parsed<SimConfig>::fail(std::move(*error_));
        SimConfig out;
        out.runtime = runtime_;
        out.sensors = std::move(sensors_);
        out.events = std::move(events_);
        return platform::Parsed<SimConfig>::ok(std::move(out));
    }

private:
    void fail(const std::string& what) { fail_at(line_, what); }
    // Keeps the first error and ignores later ones, so code that goes on after a failure cannot
    // replace the message.
    void fail_at(int line, const std::string& what) {
        if (!error_)
            error_ = platform::FileError{std::string(file_), line, 0, what};
    }

    void parse_line(std::string_view raw) {
        // A '#' starts a comment anywhere in the line, even inside a value: "scenario = a#b" sets
        // "a".
        if (auto hash = raw.find('#'); hash != std::string_view::npos)
            raw = raw.substr(0, hash);
        const std::string_view s = trim(raw);
        if (s.empty())
            return;
        // Tested before the events branch, so that a header can also end an [events] section.
        if (s.front() == '[') {
            open_section(s);
            return;
        }
        if (section_ == Section::Events) {
            parse_event(s);
            return;
        }
        // Splits at the first '=', so a value may contain more of them: "recording = a=b" sets
        // "a=b".
        const auto eq = s.find('=');
        if (eq == std::string_view::npos) {
            fail("expected 'key = value', got " + quoted(s));
            return;
        }
        const std::string_view key = trim(s.substr(0, eq));
        const std::string_view value = trim(s.substr(eq + 1));
        if (key.empty()) {
            fail("a key is missing before '='");
            return;
        }
        if (section_ == Section::None) {
            fail("key " + quoted(key) + " outside a section; start with [runtime] or [sensor]");
            return;
        }
        // Records the key before its value is read. sensor_key() also looks in this set to find
        // out whether position or height was given earlier.
        if (!seen_keys_.insert(std::string(key)).second) {
            fail(quoted(key) + " is given twice in this section");
            return;
        }
        if (value.empty()) {
            fail(quoted(key) + " has no value");
            return;
        }
        if (section_ == Section::Runtime)
            runtime_key(key, value);
        else
            sensor_key(key, value);
    }

    void open_section(std::string_view s) {
        if (s.back() != ']') {
            fail("a section header needs a closing ']'");
            return;
        }
        // A lone "[" has already failed the check above, so s has at least two characters here. "[
        // sensor ]" is accepted, and "[]" gives an empty name that ends as an unknown section.
        const std::string_view name = trim(s.substr(1, s.size() - 2));
        // Keys must be unique only within one section, so each [sensor] may give its own id or
        // tilt.
        seen_keys_.clear();
        if (name == "runtime") {
            if (seen_runtime_) {
                fail("a second [runtime] section");
                return;
            }
            seen_runtime_ = true;
            section_ = Section::Runtime;
        } else if (name == "sensor") {
            // Checked before adding, so exactly kMaxSimSensors sections are accepted and the next
            // one fails.
            if (static_cast<int>(sensors_.size()) == kMaxSimSensors) {
                fail("more than " + std::to_string(kMaxSimSensors) + " sensors");
                return;
            }
            section_ = Section::Sensor;
            sensors_.emplace_back();
            sensors_.back().line = line_;
            // Grows together with sensors_, so both use the same index; finish() reads it to see
            // which sensors need a default id.
            explicit_id_.push_back(false);
        } else if (name == "events") {
            if (seen_events_) {
                fail("a second [events] section");
                return;
            }
            seen_events_ = true;
            section_ = Section::Events;
        } else {
            fail("unknown section [" + std::string(name) + "]; expected [runtime], [sensor] or [events]");
        }
    }

    // Both limits are allowed values. An empty result means the error is already recorded.
    std::optional<long long> integer_in(std::string_view key, std::string_view value, long long lo, long long hi) {
        const auto v = platform::parse_number<long long>(value);
        if (!v || *v < lo || *v > hi) {
            fail(quoted(key) + " must be a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) +
                 ", not " + quoted(value));
            return std::nullopt;
        }
        return v;
    }

    static std::string format_number(double v) {
        char buf[32];
        // "%g" prints 50 as "50" and 0.8 as "0.8", where std::to_string would add zeros up to six
        // decimals.
        std::snprintf(buf, sizeof buf, "%g", v);
        return buf;
    }

    // Like integer_in(), with the limits compared in double before the value is narrowed to float.
    std::optional<float> number_in(std::string_view key, std::string_view value, double lo, double hi) {
        const auto v = platform::parse_number<double>(value);
        if (!v || *v < lo || *v > hi) {
            fail(quoted(key) + " must be a number from " + format_number(lo) + " to " + format_number(hi) + ", not " +
                 quoted(value));
            return std::nullopt;
        }
        return static_cast<float>(*v);
    }

    void runtime_key(std::string_view key, std::string_view value) {
        if (key == "fps") {
            if (auto v = integer_in(key, value, 1, kMaxFps))
                runtime_.fps = static_cast<int>(*v);
        } else if (key == "seed") {
            // Read as unsigned 64-bit, since integer_in() stops at the signed range. A minus sign
            // or a number too large gives an error code; "12x" stops at the x, before the end of
            // the value, and is refused too.
            std::uint64_t v = 0;
            auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
            if (ec != std::errc() || end != value.data() + value.size())
                fail("'seed' must be a whole number of zero or more, not " + quoted(value));
            else
                runtime_.seed = v;
        } else if (key == "scenario") {
            // Kept as written, with the file and line it came from; the parser does not open it.
            runtime_.scenario = std::string(value);
            runtime_.scenario_where = {std::string(file_), line_, 0, std::string(value)};
        } else if (key == "recording") {
            runtime_.recording = std::string(value);
            runtime_.recording_where = {std::string(file_), line_, 0, std::string(value)};
        } else if (key == "loop") {
            if (iequals(value, "yes"))
                runtime_.loop = true;
            else if (iequals(value, "no"))
                runtime_.loop = false;
            else
                fail("'loop' must be yes or no, not " + quoted(value));
        } else if (key == "noise") {
            if (auto v = number_in(key, value, 0, 50))
                runtime_.noise_mm = *v;
        } else if (key == "skeletons") {
            if (iequals(value, "truth"))
                runtime_.skeletons = SkeletonSource::Truth;
            else if (iequals(value, "depth"))
                runtime_.skeletons = SkeletonSource::Depth;
            else
                fail("'skeletons' must be truth or depth, not " + quoted(value));
        } else if (key == "depth") {
            if (iequals(value, "sensor"))
                runtime_.depth = SimulatedDepth::Sensor;
            else if (iequals(value, "exact"))
                runtime_.depth = SimulatedDepth::Exact;
            else
                fail("'depth' must be sensor or exact, not " + quoted(value));
        } else {
            fail("unknown key " + quoted(key) +
                 " in [runtime]; expected fps, seed, scenario, recording, loop, noise, skeletons or depth");
        }
    }

    // Reports a bad status itself, for both the status key and the events, so that both accept the
    // same spellings.
    std::optional<HRESULT> status_value(std::string_view value) {
        auto status = parse_sensor_status(value);
        if (!status)
            fail("status must be ready, not-ready, not-powered, not-connected, a result-code name or 0x-hex, not " +
                 quoted(value));
        return status;
    }

    void sensor_key(std::string_view key, std::string_view value) {
        // There is always a last sensor here, because the Sensor section is entered only together
        // with adding one.
        SensorSettings& s = sensors_.back();
        if (key == "id") {
            // Event lines are split at blanks, so an id with a blank in it could not be named
            // there.
            if (words(value).size() != 1) {
                fail("'id' must be one word without blanks, not " + quoted(value));
                return;
            }
            s.id = std::string(value);
            explicit_id_.back() = true;
        } else if (key == "status") {
            if (auto v = status_value(value))
                s.status = *v;
        } else if (key == "tilt") {
            if (auto v = integer_in(key, value, NUI_CAMERA_ELEVATION_MINIMUM, NUI_CAMERA_ELEVATION_MAXIMUM))
                s.tilt = static_cast<LONG>(*v);
        } else if (key == "attached") {
            if (iequals(value, "yes"))
                s.attached = true;
            else if (iequals(value, "no"))
                s.attached = false;
            else
                fail("'attached' must be yes or no, not " + quoted(value));
        } else if (key == "color_pitch") {
            if (auto v = integer_in(key, value, kMinColorPitch, kMaxPitch)) {
                // Colour pixels take four bytes, so a row must hold whole pixels. The assignment
                // after a failure does not matter, since run() then returns the error and not the
                // settings.
                if (*v % 4 != 0)
                    fail("'color_pitch' must be a multiple of 4, not " + quoted(value));
                s.color_pitch = static_cast<int>(*v);
            }
        } else if (key == "depth_pitch") {
            if (auto v = integer_in(key, value, kMinDepthPitch, kMaxPitch)) {
                if (*v % 2 != 0)
                    fail("'depth_pitch' must be even, not " + quoted(value));
                s.depth_pitch = static_cast<int>(*v);
            }
        } else if (key == "position") {
            // The same check stands under height, so the clash is found whichever of the two comes
            // first. The set is cleared at each header, so another sensor may use the other key.
            if (seen_keys_.count("height")) {
                fail("'position' and 'height' both set the height; give one of them");
                return;
            }
            const auto parts = words(value);
            if (parts.size() != 3) {
                fail("'position' must be three numbers \"x y z\" in metres, not " + quoted(value));
                return;
            }
            const auto x = number_in("position x", parts[0], -100, 100);
            // Each number is read only if the one before it was good. "1 0.8 -2" sets x to 1,
            // height to 0.8 and z to -2.
            const auto y = x ? number_in("position y", parts[1], 0, 10) : std::nullopt;
            const auto z = y ? number_in("position z", parts[2], -100, 100) : std::nullopt;
            if (x && y && z) {
                s.x = *x;
                s.height = *y;
                s.z = *z;
            }
        } else if (key == "height") {
            if (seen_keys_.count("position")) {
                fail("'position' and 'height' both set the height; give one of them");
                return;
            }
            if (auto v = number_in(key, value, 0, 10))
                s.height = *v;
        } else if (key == "heading") {
            if (auto v = number_in(key, value, -360, 360))
                s.heading_deg = *v;
        } else {
            fail("unknown key " + quoted(key) +
                 " in [sensor]; expected id, status, tilt, attached, color_pitch, depth_pitch, position, height "
                 "or heading");
        }
    }

    // "at 2.5 unplug SIM-0001" becomes an unplug at 2500 ms. The words are used by position: time,
    // action, id, then an optional status. "at" and the actions must be in lower case, while a
    // status may be in either.
    void parse_event(std::string_view s) {
        static const char* kForm = "expected 'at SECONDS plug|unplug|status ID [STATUS]', got ";
        const auto w = words(s);
        if (w.size() < 4 || w[0] != "at") {
            fail(kForm + quoted(s));
            return;
        }
        ScheduledEvent e;
        e.line = line_;
        const auto seconds = platform::parse_number<double>(w[1]);
        if (!seconds || *seconds < 0 || *seconds > 1e6) {
            fail("the time must be seconds from 0, not " + quoted(w[1]));
            return;
        }
        // Rounds to the nearest millisecond, so 2.0006 seconds becomes 2001 and not 2000.
        e.at_ms = std::llround(*seconds * 1000.0);
        if (w[2] == "plug")
            e.action = EventAction::Plug;
        else if (w[2] == "unplug")
            e.action = EventAction::Unplug;
        else if (w[2] == "status")
            e.action = EventAction::Status;
        else {
            fail("unknown event " + quoted(w[2]) + "; expected plug, unplug or status");
            return;
        }
        e.id = std::string(w[3]);
        // Unplug takes no status, so "at 1 unplug A ready" is refused at "ready", the word at
        // index 4. Plug may have a status and a status event must.
        const std::size_t max_words = e.action == EventAction::Unplug ? 4 : 5;
        if (w.size() > max_words) {
            fail("unexpected " + quoted(w[max_words]) + " after the event");
            return;
        }
        // Unplug cannot get here with five words. A plug without a status leaves e.status empty.
        if (w.size() == 5) {
            e.status = status_value(w[4]);
            // status_value() has already recorded the error.
            if (!e.status)
                return;
        } else if (e.action == EventAction::Status) {
            fail("a status event needs the new STATUS after the sensor id");
            return;
        }
        events_.push_back(std::move(e));
    }

    void finish() {
        std::map<std::string, int> first_line;
        for (std::size_t i = 0; i < sensors_.size(); ++i) {
            SensorSettings& s = sensors_[i];
            // Numbered by position among all sensors, not only the unnamed ones: the third sensor
            // gets SIM-0003 even if the first two have ids of their own. This comes before the
            // duplicate check because a default can equal an id given elsewhere.
            if (!explicit_id_[i])
                s.id = default_sensor_id(static_cast<int>(i));
            // emplace() leaves an existing entry alone, so on a duplicate it points to the first
            // sensor with that id, whose line goes into the message. fail_at() is used because
            // line_ now stands at the end of the text.
            auto [it, fresh] = first_line.emplace(s.id, s.line);
            if (!fresh) {
                fail_at(s.line, "sensor id " + quoted(s.id) + " is already used by the [sensor] at line " +
                                    std::to_string(it->second));
                return;
            }
        }
        std::set<std::string> known;
        for (const auto& s : sensors_)
            known.insert(s.id);
        // A plug event may bring in a sensor that has no [sensor] section. These ids are all
        // gathered before any event is checked, so the plug line may come after others that use
        // the id.
        for (const auto& e : events_)
            if (e.action == EventAction::Plug)
                known.insert(e.id);
        for (const auto& e : events_) {
            if (!known.count(e.id)) {
                fail_at(e.line, "no sensor has the id " + quoted(e.id));
                return;
            }
        }
        // The sort is stable, so events at the same millisecond keep the order of the text: an
        // unplug written before a plug still comes first.
        std::stable_sort(events_.begin(), events_.end(),
                         [](const ScheduledEvent& a, const ScheduledEvent& b) { return a.at_ms < b.at_ms; });
    }

    std::string_view file_;
    // Empty until something fails; run() stops reading as soon as it is set.
    std::optional<platform::FileError> error_;
    int line_ = 0;
    Section section_ = Section::None;
    bool seen_runtime_ = false;
    bool seen_events_ = false;
    std::set<std::string> seen_keys_;
    RuntimeSettings runtime_;
    std::vector<SensorSettings> sensors_;
    std::vector<bool> explicit_id_;
    std::vector<ScheduledEvent> events_;
};

}  // namespace

platform::Parsed<SimConfig> parse_sim_config(std::string_view text, std::string_view file_name) {
    auto config = Parser(file_name).run(text);
    if (config) {
        // The directory part of the file name: "cfg/lab.ini" gives "cfg", and a name without a
        // slash gives ".".
        const auto slash = file_name.rfind('/');
        config.value->runtime.base_dir =
            slash == std::string_view::npos ? "." : std::string(file_name.substr(0, slash));
    }
    return config;
}

// The configuration without any text: one sensor, named SIM-0001, with the other settings at their
// initial values.
SimConfig default_sim_config() {
    SimConfig config;
    config.sensors.emplace_back();
    config.sensors.back().id = default_sensor_id(0);
    return config;
}

std::optional<HRESULT> parse_sensor_status(std::string_view text) {
    if (iequals(text, "ready"))
        return S_OK;
    if (iequals(text, "not-ready"))
        return E_NUI_NOTREADY;
    if (iequals(text, "not-powered"))
        return E_NUI_NOTPOWERED;
    if (iequals(text, "not-connected"))
        return E_NUI_NOTCONNECTED;
    // Tried after the four short words, so a result can also be given by its code name, in upper
    // or lower case.
    for (const nui::NuiResultName& r : nui::kNuiResultNames)
        if (iequals(text, r.name))
            return r.code;
    // At least one digit must follow "0x", and at most eight, which is as much as 32 bits hold;
    // "0x123456789" has eleven characters and is refused.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') && text.size() <= 10) {
        std::uint32_t v = 0;
        // Skips the prefix, which from_chars does not accept in base 16. All the rest must be
        // digits: "0x1G" stops at the G and gives no status.
        const char* first = text.data() + 2;
        const char* last = text.data() + text.size();
        auto [end, ec] = std::from_chars(first, last, v, 16);
        if (ec == std::errc() && end == last)
            return hr(v);
    }
    return std::nullopt;
}

std::string default_sensor_id(int index) {
    char buf[16];
    // Index 0 gives "SIM-0001". Four digits are a minimum, so index 9999 gives "SIM-10000"; the
    // buffer holds any int, at most 15 characters and the terminator.
    std::snprintf(buf, sizeof buf, "SIM-%04d", index + 1);
    return buf;
}

}  // namespace sim
