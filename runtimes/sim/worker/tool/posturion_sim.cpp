// posturion-sim: records scenarios as skeleton recordings, writes single
// sensor frames as images, and checks recordings.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bodytrack/body_tracker.h"
#include "bodytrack/depth_pgm.h"
#include "platform/output_files.h"
#include "platform/text_reader.h"
#include "recording/recording.h"
#include "runtimes/freenect/fakenect_dump.h"
#include "runtimes/sim/sim_config.h"
#include "runtimes/sim/worker/scenario_source.h"

namespace {

// Implements a command line tool that turns simulated, replayed or loaded frames into recordings,
// images, dumps and printed summaries. main picks the command, parse_options sorts its arguments
// into an Options, and the command checks the values itself. The simulating commands load a Setup,
// turn its attached sensors into views, and have a frame source produce each view at times
// computed from a frame number or given by the user. Written files go through one OutputFiles per
// run, which needs outputs declared first, then written, then committed, so an early return skips
// the commit.
constexpr const char* kUsage =
    "Usage:\n"
    "  posturion-sim record --scenario NAME|FILE [--sim FILE] --duration SECONDS --out FILE.csv\n"
    "                       [--expected FILE.csv] [--fps N] [--seed N] [--noise MM] [--seated] [--near]\n"
    "  posturion-sim frame (--scenario NAME|FILE | --recording FILE.csv) [--sim FILE] --sensor K\n"
    "                      --time SECONDS [--depth FILE.pgm] [--color FILE.ppm] [--seated] [--near]\n"
    "  posturion-sim fakenect --scenario NAME|FILE [--sim FILE] --duration SECONDS --out DIR [--fps N] [--near]\n"
    "  posturion-sim track --fps N --out FILE.csv FRAME.pgm...\n"
    "  posturion-sim check FILE.csv\n"
    "  posturion-sim scenarios\n"
    "  posturion-sim --help | --version\n"
    "Records simulated scenarios as skeleton recordings, writes a sensor's depth and colour\n"
    "frame as images, writes dumps for libfreenect's replay library, runs the skeleton\n"
    "tracker on depth images and checks recordings.\n";

// The latest time a recording can hold (its time_ms has at most 12 digits).
constexpr double kMaxTimeSeconds = 999999999.999;
// Rows are handed to the file in blocks of about this many bytes.
constexpr std::size_t kWriteBlock = 1 << 16;

// Prints the message and yields exit status 2, so a caller can write "return usage_error(...)" and
// scripts can tell a wrong command line from a failed run, which yields 1 through failure.
int usage_error(const std::string& message) {
    std::fprintf(stderr, "posturion-sim: %s\nTry 'posturion-sim --help'.\n", message.c_str());
    return 2;
}

// For a command line that was well formed but whose work failed, such as an unreadable file. It
// leaves out the hint to --help that usage_error adds.
int failure(const std::string& message) {
    std::fprintf(stderr, "posturion-sim: %s\n", message.c_str());
    return 1;
}

// Filled by parse_options and read through value. The keys of values keep their leading dashes, so
// lookups use "--out" and not "out".
struct Options {
    std::map<std::string, std::string> values;
    std::vector<std::string> positional;
    bool seated = false, near = false;
};

// Options take one value each; flags take none.
bool parse_options(int argc, char** argv, int first, const std::vector<std::string>& with_value, Options& out,
                   std::string& error) {
    // Walks the arguments once from first; an option consumes the argument after it, so i moves by
    // two there and by one for flags and positional arguments.
    for (int i = first; i < argc; ++i) {
        const std::string arg = argv[i];
        // Flags are tested before the lookup in with_value, so every command's parser accepts
        // them, and repeating one has no effect.
        if (arg == "--seated" || arg == "--near") {
            (arg == "--seated" ? out.seated : out.near) = true;
            continue;
        }
        // Only a leading double dash marks an option. An argument such as "-x" falls through to
        // the positional list, where the command decides whether it may stand.
        if (arg.rfind("--", 0) == 0) {
            bool known = false;
            for (const std::string& name : with_value)
                known = known || name == arg;
            if (!known) {
                error = "unknown option " + arg;
                return false;
            }
            if (i + 1 >= argc) {
                error = arg + " needs a value";
                return false;
            }
            if (out.values.contains(arg)) {
                error = arg + " given twice";
                return false;
            }
            // The next argument is taken as it is, even when it starts with dashes: "--out --near"
            // stores "--near" as the path and does not set the flag.
            out.values[arg] = argv[++i];
            continue;
        }
        out.positional.push_back(arg);
    }
    return true;
}

// Accepts text only if the whole of it is one finite number. out may have been overwritten even
// when the result is false, so callers must not go on to use it after a failure.
bool parse_number(const std::string& text, double& out) {
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, out);
    // Comparing r.ptr with end rejects trailing text such as "10s", where from_chars stops after
    // 10 and reports no error. The isfinite test is needed because from_chars also reads "inf" and
    // "nan".
    return !text.empty() && r.ec == std::errc() && r.ptr == end && std::isfinite(out);
}

// Gives nullopt for an option that was not given, which differs from one given as an empty string.
std::optional<std::string> value(const Options& o, const std::string& name) {
    const auto it = o.values.find(name);
    if (it == o.values.end())
        return std::nullopt;
    return it->second;
}

struct Setup {
    sim::SimConfig config;
    // The configuration's worker, with --scenario in place of its scenario.
    sim::WorkerConfig worker;
};

// Builds the setup in layers: the defaults, then the --sim file in place of them, then --scenario
// over the worker's scenario. On false, error holds the text to print and setup may be half
// filled.
bool load_setup(const Options& o, Setup& setup, std::string& error) {
    setup.config = sim::default_sim_config();
    if (const auto path = value(o, "--sim")) {
        const auto text = platform::read_text_file(*path, "sim configuration", sim::kMaxSimConfigBytes);
        if (!text) {
            error = text.error.text();
            return false;
        }
        auto config = sim::parse_sim_config(*text.value, *path);
        if (!config) {
            error = config.error.text();
            return false;
        }
        setup.config = std::move(*config.value);
    }
    // Must come after the --sim file has replaced the configuration, or the worker would be made
    // from the defaults, and before --scenario, which changes the worker and not the
    // configuration.
    setup.worker = sim::worker_config_for(setup.config.runtime);
    if (const auto scenario = value(o, "--scenario")) {
        setup.worker.scenario = *scenario;
        // Belongs to the scenario named by the configuration, so it is reset together with it and
        // not left describing the replaced one.
        setup.worker.scenario_where = {};
    }
    return true;
}

// The attached sensors of the configuration, as the runtime places them; only
// attached sensors take runtime indexes.
std::vector<sim::SensorView> sensor_views(const sim::SimConfig& config, const Options& o) {
    std::vector<sim::SensorView> views;
    for (const sim::SensorSettings& s : config.sensors) {
        if (!s.attached)
            continue;
        sim::SensorView v;
        // Counts only the sensors already added. With the second of three sensors detached, the
        // third gets index 1, which the frame command calls --sensor 2.
        v.index = static_cast<int>(views.size());
        v.x = s.x;
        v.height = s.height;
        v.z = s.z;
        v.heading_deg = s.heading_deg;
        v.tilt_deg = s.tilt;
        v.skeleton_enabled = true;
        if (o.seated)
            v.tracking_flags |= NUI_SKELETON_TRACKING_FLAG_ENABLE_SEATED_SUPPORT;
        if (o.near)
            v.tracking_flags |= NUI_SKELETON_TRACKING_FLAG_ENABLE_IN_NEAR_RANGE;
        views.push_back(v);
    }
    return views;
}

// Declares a run's outputs against its inputs before anything is written; a
// usage error naming the option when one may not be written.
std::optional<int> declare_outputs(platform::OutputFiles& files, const std::vector<std::string>& inputs,
                                   const std::vector<std::pair<const char*, std::optional<std::string>>>& outputs) {
    // Passed to exists so that a path that cannot be examined does not throw; such a path is
    // simply not added as an input.
    std::error_code ec;
    for (const std::string& in : inputs)
        if (!in.empty() && std::filesystem::exists(in, ec))
            files.add_input(in);
    // Runs after the inputs are added, because each output is checked against them. An absent
    // option is skipped, and the first refusal is returned as an exit status whose message is
    // already printed; nullopt means the caller may go on.
    for (const auto& [option, file] : outputs)
        if (file)
            if (const platform::Status st = files.add(*file); !st)
                return usage_error(std::string(option) + " " + st.error().text());
    return std::nullopt;
}

// The files a setup reads.
std::vector<std::string> setup_inputs(const Options& o, const Setup& setup) {
    // Unused entries are empty strings, and the scenario may be a built-in name and not a path.
    // declare_outputs copes with both, since it adds only entries that exist as files.
    return {value(o, "--sim").value_or(""), setup.worker.scenario, setup.worker.recording,
            value(o, "--recording").value_or("")};
}

// Checks the options, picks a frame source, declares the outputs, then streams the frames of up to
// four sensors into one recording, with the scenario's expected codes beside it when asked. The
// frame rate and noise start from the configuration, and an option replaces only its own value.
int run_record(const Options& o) {
    if (!o.positional.empty())
        return usage_error("unexpected argument " + o.positional.front());
    const auto duration_text = value(o, "--duration");
    const auto out = value(o, "--out");
    if (!duration_text || !out)
        return usage_error("record needs --duration and --out");
    double duration = 0;
    if (!parse_number(*duration_text, duration) || duration <= 0 || duration > 24 * 3600)
        return usage_error("--duration must be a number of seconds above 0, not " + *duration_text);
    Setup setup;
    std::string error;
    if (!load_setup(o, setup, error))
        return failure(error);
    // Holds the configuration's rate unless --fps is given; parse_number writes straight into it,
    // and a rejected value returns at once.
    double fps = setup.config.runtime.fps;
    if (const auto f = value(o, "--fps"); f && (!parse_number(*f, fps) || fps < 1 || fps > sim::kMaxFps))
        return usage_error("--fps must be 1 to " + std::to_string(sim::kMaxFps) + ", not " + *f);
    sim::NoiseSettings noise = setup.worker.noise;
    if (const auto s = value(o, "--seed")) {
        // Read as an integer: a double would lose low digits and overflow past 2^64.
        std::uint64_t seed = 0;
        const char* end = s->data() + s->size();
        const auto r = std::from_chars(s->data(), end, seed);
        // Parsing into an unsigned type also refuses a minus sign, so "-1" is an error and does
        // not wrap round to a huge seed. A value past 64 bits comes back as an out of range error.
        if (s->empty() || r.ec != std::errc() || r.ptr != end)
            return usage_error("--seed must be a whole number, not " + *s);
        noise.seed = seed;
    }
    if (const auto n = value(o, "--noise")) {
        double mm = 0;
        if (!parse_number(*n, mm) || mm < 0 || mm > 100)
            return usage_error("--noise must be 0 to 100 millimetres, not " + *n);
        // Millimetres become metres, and inferred joints get five times the noise of tracked ones:
        // --noise 3 gives 0.003 and 0.015, the same as the NoiseSettings defaults, and --noise 0
        // turns both off.
        noise.tracked_m = static_cast<float>(mm / 1000.0);
        noise.inferred_m = static_cast<float>(mm * 5.0 / 1000.0);
    }
    // The configuration's source, so that its skeleton mode holds; images are
    // rendered only when the skeletons come from the depth.
    sim::WorkerConfig worker = setup.worker;
    worker.noise = noise;
    // A configuration that replays a recording records that replay, as the
    // application would show it; --scenario still chooses a scenario instead.
    if (value(o, "--scenario"))
        worker.recording.clear();
    std::shared_ptr<sim::FrameSource> source;
    // Stays null when a recording is replayed. Otherwise it points into the object that source
    // owns, so it may be used only while source is alive.
    const sim::WorldSim* world = nullptr;
    std::string source_name;
    if (!worker.recording.empty()) {
        if (value(o, "--expected"))
            return usage_error("--expected needs a scenario: the configuration replays a recording, which has no "
                               "ground truth");
        source = sim::make_worker_source(worker, error);
        if (!source)
            return failure(error);
        source_name = worker.recording;
    } else {
        auto scenario = sim::worker_scenario(worker);
        if (!scenario)
            return failure(scenario.error.text());
        // Built here and not through make_worker_source, because the scenario's name and its
        // expected spans are read from the WorldSim inside, which a plain FrameSource pointer does
        // not offer.
        auto scenario_source = std::make_shared<sim::ScenarioSource>(
            sim::WorldSim(std::move(*scenario.value)), worker.noise, worker.room, worker.track_depth, worker.depth);
        world = &scenario_source->world();
        source_name = world->scenario().name;
        // Moving the shared pointer hands over ownership without moving the object, so world still
        // points at the same WorldSim.
        source = std::move(scenario_source);
    }

    platform::OutputFiles files;
    if (auto e =
            declare_outputs(files, setup_inputs(o, setup), {{"--out", out}, {"--expected", value(o, "--expected")}}))
        return *e;

    std::vector<sim::SensorView> views = sensor_views(setup.config, o);
    if (views.empty())
        return failure("the configuration has no attached sensor");
    if (views.size() > 4)
        views.resize(4);  // a recording holds sensors 1 to 4

    // Rounds down, so a last partial frame is dropped: 10 s at 30 frames a second gives 300
    // frames, numbered 0 to 299. A duration shorter than one frame gives none, and the file then
    // holds just the preamble.
    const auto frames = static_cast<std::int64_t>(std::floor(duration * fps));
    // Written as it is made, so that memory stays flat whatever the duration.
    const auto write_frames = [&](std::ostream& stream) {
        NUI_SKELETON_FRAME frame;
        sim::SensorFrame buffers;
        // The same frame is reused for each sensor and time, so its rows must be appended before
        // the next produce call overwrites it.
        buffers.skeleton = &frame;
        std::string rows = recording::recording_preamble();
        // Testing the stream as well ends a long run at the first failed write, without simulating
        // the rest for nothing.
        for (std::int64_t k = 0; k < frames && stream; ++k) {
            // Each time comes from the frame number and not from adding a rounded step, so
            // rounding errors do not pile up. At 30 frames a second the times are 0, 33, 67, 100;
            // adding 33 each time would be 10 ms behind after one second.
            const auto t_ms = static_cast<std::int64_t>(std::llround(static_cast<double>(k) * 1000.0 / fps));
            for (std::size_t i = 0; i < views.size(); ++i) {
                source->produce(t_ms, views[i], buffers);
                // Recordings number sensors from 1 while views count from 0. All sensors at one
                // time are appended before the next time, which keeps the rows in time order.
                recording::append_rows(rows, recording::record_frame(static_cast<int>(i) + 1, t_ms, frame));
            }
            // Tested once per time step, after every sensor's rows are in, so a block may run
            // somewhat past the limit.
            if (rows.size() >= kWriteBlock) {
                stream.write(rows.data(), static_cast<std::streamsize>(rows.size()));
                rows.clear();
            }
        }
        // Writes what is left below the block size, including the preamble of a short recording
        // that never filled a block.
        stream.write(rows.data(), static_cast<std::streamsize>(rows.size()));
        return stream ? platform::Status::ok()
                      : platform::Status::fail("cannot write the file (disk full or file too large?)");
    };
    if (const platform::Status st = files.write(*out, write_frames); !st)
        return failure(st.error().text());
    if (const auto expected = value(o, "--expected")) {
        std::ostringstream e;
        e << "start_ms,end_ms,trunk,arms,legs\n";
        // world is set here, because --expected together with a replayed recording was refused
        // above.
        for (const sim::ExpectedSpan& s : world->expected_spans(duration))
            e << s.start_ms << ',' << s.end_ms << ',' << s.code.trunk << ',' << s.code.arms << ',' << s.code.legs
              << '\n';
        if (const platform::Status st = files.write(*expected, e.str()); !st)
            return failure(st.error().text());
    }
    // Reached only after both files were written, so a failure in the expected codes returns
    // without committing the recording either.
    if (const platform::Status st = files.commit(); !st)
        return failure(st.error().text());
    std::printf("%s: %lld frames from %zu sensor(s), %.1f s of \"%s\"\n", out->c_str(), static_cast<long long>(frames),
                views.size(), duration, source_name.c_str());
    return 0;
}

// Expects 640 x 480 packed depth values, since the header's size is fixed and not taken from the
// vector.
platform::Status write_pgm(std::ostream& out, const std::vector<std::uint16_t>& depth) {
    // 16-bit grey, millimetres; 4095 is white.
    out << "P5\n640 480\n4095\n";
    for (std::uint16_t v : depth) {
        // The low three bits hold the player index and the rest the distance, so the shift leaves
        // millimetres. The cap is needed because thirteen bits reach 8191, above the header's
        // maximum: 2000 mm with player 1 is stored as 16001 and comes out as 2000, while 5000
        // becomes 4095.
        const unsigned mm = std::min(4095u, static_cast<unsigned>(v >> 3));
        // A PGM with a maximum above 255 stores two bytes a pixel, high byte first, so 2000 is
        // written as 0x07 and then 0xD0 whatever the machine's own byte order.
        out.put(static_cast<char>(mm >> 8));
        out.put(static_cast<char>(mm & 0xFF));
    }
    return out ? platform::Status::ok() : platform::Status::fail("cannot write the file");
}

platform::Status write_ppm(std::ostream& out, const std::vector<std::uint8_t>& bgrx) {
    out << "P6\n640 480\n255\n";
    // Each pixel is four bytes, blue, green, red and one unused, while PPM wants red, green, blue.
    // The bound on i + 3 stops before an incomplete last pixel.
    for (std::size_t i = 0; i + 3 < bgrx.size(); i += 4) {
        out.put(static_cast<char>(bgrx[i + 2]));
        out.put(static_cast<char>(bgrx[i + 1]));
        out.put(static_cast<char>(bgrx[i]));
    }
    return out ? platform::Status::ok() : platform::Status::fail("cannot write the file");
}

// Renders one sensor at one moment. A source is made for this single produce call, and only the
// images asked for are written, both under the same commit.
int run_frame(const Options& o) {
    if (!o.positional.empty())
        return usage_error("unexpected argument " + o.positional.front());
    const auto sensor_text = value(o, "--sensor");
    const auto time_text = value(o, "--time");
    const auto depth_path = value(o, "--depth");
    const auto color_path = value(o, "--color");
    if (!sensor_text || !time_text)
        return usage_error("frame needs --sensor and --time");
    if (!depth_path && !color_path)
        return usage_error("frame needs --depth FILE.pgm or --color FILE.ppm");
    if (value(o, "--recording") && value(o, "--scenario"))
        return usage_error("give --scenario or --recording, not both");
    // The sensor number is read as a double too, so a fraction such as 1.5 has to be refused by
    // comparing it with its floor.
    double sensor = 0, seconds = 0;
    // Bounded so that the conversions to int and to milliseconds cannot overflow.
    if (!parse_number(*sensor_text, sensor) || sensor != std::floor(sensor) || sensor < 1 ||
        sensor > sim::kMaxSimSensors)
        return usage_error("--sensor must be a sensor number from 1, not " + *sensor_text);
    if (!parse_number(*time_text, seconds) || seconds < 0 || seconds > kMaxTimeSeconds)
        return usage_error("--time must be seconds from 0, not " + *time_text);
    Setup setup;
    std::string error;
    if (!load_setup(o, setup, error))
        return failure(error);
    const std::vector<sim::SensorView> views = sensor_views(setup.config, o);
    // Users count from 1 and view indexes from 0. Only attached sensors are in views, so a number
    // past the last of them leaves view null and ends in the failure below.
    const auto index = static_cast<int>(sensor) - 1;
    const sim::SensorView* view = nullptr;
    for (const sim::SensorView& v : views)
        if (v.index == index)
            view = &v;
    if (view == nullptr)
        return failure("the configuration has no attached sensor " + *sensor_text);

    sim::WorkerConfig worker = setup.worker;
    // Replaces any recording named by the configuration, even with nothing: without --recording
    // the frame comes from the scenario.
    worker.recording = value(o, "--recording").value_or("");
    platform::OutputFiles files;
    if (auto e = declare_outputs(files, setup_inputs(o, setup), {{"--depth", depth_path}, {"--color", color_path}}))
        return *e;
    auto source = sim::make_worker_source(worker, error);
    if (!source)
        return failure(error);

    std::vector<std::uint16_t> depth(640 * 480);
    std::vector<std::uint8_t> color(640 * 480 * 4);
    NUI_SKELETON_FRAME skeleton;
    sim::SensorFrame frame;
    frame.skeleton = &skeleton;
    // An image that was not asked for is passed as a null pointer; its buffer is allocated either
    // way but not written out.
    frame.depth = depth_path ? depth.data() : nullptr;
    // Bytes per row: 640 pixels of two bytes here, and of four bytes for the colour pitch of 2560.
    // They must match the buffers' sizes above.
    frame.depth_pitch = 1280;
    frame.color = color_path ? color.data() : nullptr;
    frame.color_pitch = 2560;
    source->produce(static_cast<std::int64_t>(std::llround(seconds * 1000.0)), *view, frame);
    platform::Status st = platform::Status::ok();
    if (depth_path)
        st = files.write(*depth_path, [&](std::ostream& out) { return write_pgm(out, depth); });
    // Each step runs only if the one before succeeded, so a failed depth image skips the colour
    // image and the commit, and st keeps the first error.
    if (st && color_path)
        st = files.write(*color_path, [&](std::ostream& out) { return write_ppm(out, color); });
    if (st)
        st = files.commit();
    if (!st)
        return failure(st.error().text());
    return 0;
}

// A dump for libfreenect's replay library of what the configuration's first
// attached sensor sees, at 30 frames a second.
int run_fakenect(const Options& o) {
    if (!o.positional.empty())
        return usage_error("unexpected argument " + o.positional.front());
    const auto duration_text = value(o, "--duration");
    const auto out = value(o, "--out");
    if (!value(o, "--scenario") || !duration_text || !out)
        return usage_error("fakenect needs --scenario, --duration and --out");
    double duration = 0;
    // A dump holds 1.5 MB a frame: ten minutes is plenty.
    if (!parse_number(*duration_text, duration) || duration <= 0 || duration > 600)
        return usage_error("--duration must be a number of seconds above 0 up to 600, not " + *duration_text);
    // The sensor's own rate by default; a lower one makes a dump that plays longer for its size.
    double fps = 30.0;
    if (const auto f = value(o, "--fps"); f && (!parse_number(*f, fps) || fps < 1 || fps > 30))
        return usage_error("--fps must be 1 to 30, not " + *f);
    Setup setup;
    std::string error;
    if (!load_setup(o, setup, error))
        return failure(error);
    const std::vector<sim::SensorView> views = sensor_views(setup.config, o);
    if (views.empty())
        return failure("the configuration has no attached sensor");
    sim::SensorView view = views.front();
    view.skeleton_enabled = false;  // no player indices: the sensor's depth has none
    auto source = sim::make_worker_source(setup.worker, error);
    if (!source)
        return failure(error);

    // The dump goes into a new or empty folder, written beside it under a
    // staging name and renamed into place only when it is whole, so neither an
    // existing dump nor anything else is overwritten or left half written.
    namespace fs = std::filesystem;
    fs::path target = fs::path(*out).lexically_normal();
    // A path with a trailing slash, such as "dumps/run/", has an empty last component; its parent
    // path is "dumps/run", the folder meant.
    if (target.filename().empty())
        target = target.parent_path();
    std::error_code ec;
    // Only the parent is created here, or the current folder stands in for it when the target is a
    // bare name. The target itself comes into place through the commit.
    fs::create_directories(target.has_parent_path() ? target.parent_path() : fs::path("."), ec);
    if (ec)
        return failure(*out + ": cannot create the folder (" + ec.message() + ")");
    platform::OutputFiles files;
    platform::Status st = files.add_folder(target);
    fs::path staging;
    // The folder must be declared before it can be opened; the returned path is where the dump is
    // written until then, and st carries an error of either step.
    if (st)
        staging = files.open_folder(target, st);
    if (!st)
        return failure(st.error().text());

    fnrt::FakenectDumpWriter writer;
    if (!writer.open(staging.string(), error))
        return failure(error);
    // Here --near also picks the range handed to the writer with each frame, besides setting the
    // tracking flag in the view.
    const fnrt::DepthRange range = o.near ? fnrt::kNearRange : fnrt::kDefaultRange;
    std::vector<std::uint16_t> depth(640 * 480);
    std::vector<std::uint8_t> color(640 * 480 * 4);
    NUI_SKELETON_FRAME skeleton;
    const auto frames = static_cast<std::int64_t>(std::floor(duration * fps));
    for (std::int64_t k = 0; k < frames; ++k) {
        const auto t_ms = static_cast<std::int64_t>(std::llround(static_cast<double>(k) * 1000.0 / fps));
        sim::SensorFrame frame;
        frame.skeleton = &skeleton;
        frame.depth = depth.data();
        frame.depth_pitch = 1280;
        frame.color = color.data();
        frame.color_pitch = 2560;
        source->produce(t_ms, view, frame);
        // fakenect takes a time of 0 for "no time yet": the dump starts at 1 s.
        if (!writer.add_frame(1.0 + static_cast<double>(k) / fps, depth.data(), 1280, color.data(), 2560, range, error))
            return failure(error);
    }
    // The writer must finish its files before the folder is closed and committed, or the renamed
    // dump could be incomplete.
    if (!writer.close(error))
        return failure(error);
    st = files.close(target);
    if (st)
        st = files.commit();
    if (!st)
        return failure(st.error().text());
    std::printf("%s: %lld frames, %.1f s\n", out->c_str(), static_cast<long long>(frames), duration);
    return 0;
}

// Our tracker over depth frames from files, one frame each at the given rate.
int run_track(const Options& o) {
    // Treats the files in the order given as consecutive frames of one sensor and feeds them all
    // to a single tracker, so their order on the command line is their order in time.
    const auto fps_text = value(o, "--fps");
    const auto out = value(o, "--out");
    if (!fps_text || !out)
        return usage_error("track needs --fps and --out");
    if (o.positional.empty())
        return usage_error("track needs at least one FRAME.pgm");
    double fps = 0;
    if (!parse_number(*fps_text, fps) || fps < 1 || fps > 120)
        return usage_error("--fps must be 1 to 120, not " + *fps_text);
    platform::OutputFiles files;
    if (auto e = declare_outputs(files, o.positional, {{"--out", out}}))
        return *e;
    bodytrack::BodyTracker tracker;
    // Collected in memory and written in one go after the last image, unlike run_record, so an
    // unreadable image ends the run before anything is written.
    recording::Recording recording;
    std::int64_t tracked = 0;
    NUI_SKELETON_FRAME frame;
    for (std::size_t k = 0; k < o.positional.size(); ++k) {
        const auto image = bodytrack::load_depth_pgm(o.positional[k]);
        if (!image)
            return failure(image.error.text());
        const auto t_ms = static_cast<std::int64_t>(std::llround(static_cast<double>(k) * 1000.0 / fps));
        // The pitch is width * 2 because each depth value takes 16 bits.
        tracker.produce(
            {image.value->mm.data(), image.value->width, image.value->height, image.value->width * 2, false, t_ms},
            frame);
        // Depth files carry no sensor number, so all frames are recorded as sensor 1.
        recording.frames.push_back(recording::record_frame(1, t_ms, frame));
        for (const NUI_SKELETON_DATA& d : frame.SkeletonData)
            if (d.eTrackingState == NUI_SKELETON_TRACKED) {
                ++tracked;
                // Stops at the first tracked skeleton, so the count is of frames and not of
                // people: two people in one frame add 1.
                break;
            }
    }
    platform::Status st = files.write(*out, recording::write_recording(recording));
    if (st)
        st = files.commit();
    if (!st)
        return failure(st.error().text());
    std::printf("%s: %zu frames, %lld with a tracked skeleton\n", out->c_str(), o.positional.size(),
                static_cast<long long>(tracked));
    return 0;
}

int run_check(const Options& o) {
    if (o.positional.size() != 1 || !o.values.empty())
        return usage_error("check takes one recording file");
    // Streamed: memory stays flat whatever the recording's length.
    recording::SummaryBuilder builder;
    // Each frame goes straight from the reader to the builder. A file that does not hold a valid
    // recording ends in a failure with status 1, before any summary is printed.
    if (const platform::Status st = recording::stream_recording(
            o.positional.front(), [&](const recording::RecordedFrame& f) { builder.add(f); });
        !st)
        return failure(st.error().text());
    const auto summary = builder.result();
    if (summary.empty())
        std::printf("%s: valid, no frames\n", o.positional.front().c_str());
    for (const recording::SensorSummary& s : summary) {
        const double share =
            s.frames > 0 ? 100.0 * static_cast<double>(s.frames_tracked) / static_cast<double>(s.frames) : 0;
        // The seconds run from the first frame's time to the last one's, so 300 frames at 30 a
        // second from time 0 show as 9.967 s and not 10.
        std::printf("sensor %d: %lld frames, %.3f s, %.1f%% with a tracked skeleton", s.sensor,
                    static_cast<long long>(s.frames), static_cast<double>(s.last_ms - s.first_ms) / 1000.0, share);
        // A stretch without frames is time nobody was seen, whatever the frames around it hold.
        if (s.gaps.count > 0)
            std::printf(", %lld %s without frames (longest %.3f s, total %.3f s)", static_cast<long long>(s.gaps.count),
                        s.gaps.count == 1 ? "gap" : "gaps", static_cast<double>(s.gaps.longest_ms) / 1000.0,
                        static_cast<double>(s.gaps.total_ms) / 1000.0);
        std::printf("\n");
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return usage_error("missing command");
    const std::string command = argv[1];
    // Help and version answer wherever they stand, after any command.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // The bare word counts only as the first argument, so a scenario or file called "help" can
        // still be named later on.
        if (arg == "--help" || arg == "-h" || (i == 1 && arg == "help")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--version" || arg == "-v") {
            std::printf("posturion-sim %s\n", POSTURION_VERSION);
            return 0;
        }
    }
    Options options;
    std::string error;
    if (command == "record") {
        // Parsing starts at 2, after the program name and the command. Each command lists its own
        // options, so one that belongs to another command is reported as unknown.
        if (!parse_options(argc, argv, 2,
                           {"--scenario", "--sim", "--duration", "--out", "--expected", "--fps", "--seed", "--noise"},
                           options, error))
            return usage_error(error);
        return run_record(options);
    }
    if (command == "frame") {
        if (!parse_options(argc, argv, 2,
                           {"--scenario", "--recording", "--sim", "--sensor", "--time", "--depth", "--color"}, options,
                           error))
            return usage_error(error);
        return run_frame(options);
    }
    if (command == "fakenect") {
        if (!parse_options(argc, argv, 2, {"--scenario", "--sim", "--duration", "--out", "--fps"}, options, error))
            return usage_error(error);
        return run_fakenect(options);
    }
    if (command == "track") {
        if (!parse_options(argc, argv, 2, {"--fps", "--out"}, options, error))
            return usage_error(error);
        return run_track(options);
    }
    if (command == "check") {
        if (!parse_options(argc, argv, 2, {}, options, error))
            return usage_error(error);
        return run_check(options);
    }
    if (command == "scenarios") {
        for (const std::string& name : sim::builtin_scenario_names()) {
            const auto s = sim::builtin_scenario(name);
            // The name is padded to 20 characters to line up the descriptions; a name whose lookup
            // gives nothing prints with an empty one.
            std::printf("%-20s %s\n", name.c_str(), s ? s->description.c_str() : "");
        }
        return 0;
    }
    return usage_error("unknown command " + command);
}
