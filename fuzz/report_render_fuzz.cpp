// A report project on arbitrary bytes, laid out over a few rows and printed as
// text and as the intermediate file: a project the parser accepts lays out or
// is refused with a message, and renders without a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "report/report_dataset.h"
#include "report/report_layout.h"
#include "report/report_project.h"
#include "report/report_render.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto project = report::parse_project(text, "fuzz.rav");
    if (!project)
        return 0;
    for (const report::Report& r : project.value->reports)
        for (const report::Page& p : r.pages) {
            std::optional<report::Dataset> rows;
            if (!p.bands.empty())
                if (const report::DatasetDef* def = project.value->find_dataset(p.bands.back().dataset)) {
                    rows.emplace(*def);
                    rows->open();
                    for (int k = 0; k < 3; ++k)
                        (void)rows->insert(std::vector<std::string>(def->fields.size(), std::to_string(k)));
                }
            const auto doc = report::layout(*project.value, r, p, rows ? &*rows : nullptr,
                                            report::LayoutContext{"2024-01-01 18:00", false, {}});
            if (!doc) {
                if (doc.error.message.empty())
                    std::abort();
                continue;
            }
            std::ostringstream out;
            report::TextRenderer renderer;
            if (const platform::Status st = renderer.render(*doc.value, out); !st && st.error().message.empty())
                std::abort();
            report::write_document(*doc.value, out);
        }
    return 0;
}
