// The project's other text readers on arbitrary bytes: each must accept or
// refuse with a message, never crash. FUZZ_READER picks the reader.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#if FUZZ_READER == 1
#include "runtimes/sim/sim_config.h"
#elif FUZZ_READER == 2
#include "runtimes/sim/worker/scenario.h"
#else
#include "report/report_project.h"
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
#if FUZZ_READER == 1
    const auto config = sim::parse_sim_config(text, "fuzz.sim");
    if (!config && config.error.message.empty())
        std::abort();
#elif FUZZ_READER == 2
    const auto scenario = sim::parse_scenario(text, "fuzz.scn");
    if (!scenario && scenario.error.message.empty())
        std::abort();
#else
    const auto project = report::parse_project(text, "fuzz.rav");
    if (!project && project.error.message.empty())
        std::abort();
#endif
    return 0;
}
