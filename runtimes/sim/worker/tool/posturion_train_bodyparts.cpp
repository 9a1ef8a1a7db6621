// posturion-train-bodyparts: renders many simulated bodies from a fixed seed
// and grows the depth tracker's body-part forest from them.
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

#include "platform/output_files.h"
#include "platform/text_reader.h"
#include "runtimes/sim/worker/body_parts.h"

namespace {

// Trains a body-part forest from simulated bodies and writes it to a file. main reads the options
// into one settings object, passes it to make_part_forest, turns the result into bytes and writes
// them, and only then runs the optional accuracy check on the forest still in memory. Progress and
// results go to stderr, and the exit status is 2 for wrong usage and 1 when the file cannot be
// written.
constexpr const char* kUsage =
    "Usage: posturion-train-bodyparts --out FILE [--images N] [--samples N] [--trees N] [--depth N]\n"
    "                                 [--features N] [--seed N] [--threads N] [--check N]\n"
    "Renders N simulated bodies (default 1000: heights, proportions, girths, clothes, postures,\n"
    "headings, distances and sensor tilts drawn from the seed, with a real sensor's depth\n"
    "artefacts), labels every pixel with its body part, and grows the depth tracker's\n"
    "body-part forest from --samples pixels of each (default 1000). The same settings give\n"
    "the same file byte for byte, whatever the number of threads. Install the file as\n"
    "posturion_bodyparts.forest beside the sensor runtimes. --check N then classifies N other\n"
    "bodies and prints the share of their pixels given the right part.\n";

int usage_error(const std::string& message) {
    std::fprintf(stderr, "posturion-train-bodyparts: %s\nTry 'posturion-train-bodyparts --help'.\n", message.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    sim::PartSetSettings s;
    // hardware_concurrency may return 0 when the count is unknown, so the result is raised to at
    // least 1. It is also capped at 6: a machine with 16 threads uses 6 unless --threads says
    // otherwise.
    s.training.threads = static_cast<int>(std::max(1u, std::min(6u, std::thread::hardware_concurrency())));
    std::string out;
    int check = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        // Apart from --help each option takes a value, so this test comes before the name is
        // looked at. A repeated option simply overwrites the earlier value.
        if (i + 1 >= argc)
            return usage_error(arg + " needs a value");
        const std::string value = argv[++i];
        if (arg == "--out") {
            out = value;
            continue;
        }
        const auto n = platform::parse_digits(value);
        // One range serves all numeric options, which keeps the conversion to int below from
        // overflowing. It also means 0 is refused everywhere, for --seed and --check too.
        if (!n || *n < 1 || *n > 1000000)
            return usage_error(arg + " wants a whole number from 1 to 1000000, not " + platform::quoted(value));
        const int v = static_cast<int>(*n);
        // Options with a limit of their own test it in the condition, so a value above it falls
        // through to the message near the end: "--depth 30" fails v <= 24 and is reported as too
        // many, not as an unknown option.
        if (arg == "--images")
            s.images = v;
        else if (arg == "--samples")
            s.samples = v;
        else if (arg == "--trees" && v <= static_cast<int>(bodytrack::kMaxPartTrees))
            s.training.trees = v;
        else if (arg == "--depth" && v <= 24)
            s.training.depth = v;
        else if (arg == "--features")
            s.training.features = v;
        else if (arg == "--check")
            check = v;
        else if (arg == "--seed")
            s.training.seed = static_cast<std::uint64_t>(*n);
        else if (arg == "--threads" && v <= 64)
            s.training.threads = v;
        else if (arg == "--trees" || arg == "--depth" || arg == "--threads")
            return usage_error(arg + " " + value + " is too many (trees up to " +
                               std::to_string(bodytrack::kMaxPartTrees) + ", depth up to 24, threads up to 64)");
        else
            return usage_error("unknown option " + platform::quoted(arg));
    }
    if (out.empty())
        return usage_error("--out FILE is needed");
    // Monotonic, so the elapsed times printed below do not jump when the system clock is changed.
    const auto start = std::chrono::steady_clock::now();
    const bodytrack::PartForest forest = sim::make_part_forest(s, [&](const std::string& stage) {
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::fprintf(stderr, "%6.1f s  %s\n", t, stage.c_str());
    });
    const std::string bytes = bodytrack::write_part_forest(forest);
    // The forest is already complete in bytes, so the callback only copies it out; an error comes
    // back through st.
    const platform::Status st = platform::write_output_file(out, [&](std::ostream& o) {
        o.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return platform::Status::ok();
    });
    if (!st) {
        std::fprintf(stderr, "posturion-train-bodyparts: %s\n", st.error().text().c_str());
        return 1;
    }
    std::size_t nodes = 0;
    for (const bodytrack::PartTree& t : forest.trees)
        nodes += t.nodes.size();
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "%6.1f s  wrote %s: %zu trees, %zu nodes, %zu bytes\n", t, out.c_str(), forest.trees.size(),
                 nodes, bytes.size());
    if (check > 0) {
        // The next seed draws other bodies than the training did, so the shares show how the
        // forest does on bodies it has not seen. The file is already written, and a poor result
        // does not change the exit status.
        const auto right = sim::part_accuracy(forest, s.training.seed + 1, check);
        std::fprintf(stderr, "pixels given the right part, %d other bodies:", check);
        for (std::size_t p = 0; p < right.size(); ++p)
            std::fprintf(stderr, " %.2f", right[p]);
        std::fputc('\n', stderr);
    }
    return 0;
}
