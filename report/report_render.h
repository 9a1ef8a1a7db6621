// Renderers of a laid-out document.
#pragma once

#include <functional>
#include <ostream>

#include "platform/file_error.h"
#include "report/report_layout.h"

namespace report {

class DocumentRenderer {
public:
    virtual ~DocumentRenderer() = default;
    // Writes the whole document to out; on failure out may hold part of it.
    virtual platform::Status render(const Document& doc, std::ostream& out) = 0;
    // Told after each page drawn: pages done and the document's page count.
    std::function<void(std::size_t done, std::size_t pages)> on_page;
};

// Plain text on a grid of 10 characters and 7 lines per inch of the page. Each
// page is exactly its number of grid lines long (trailing spaces dropped), so
// pages follow each other without form feeds. Horizontal lines print as '-',
// vertical ones as '|', box outlines with '+' corners; box fills do not print.
class TextRenderer final : public DocumentRenderer {
public:
    static constexpr int kColumnsPerInch = 10;
    static constexpr int kLinesPerInch = 7;
    platform::Status render(const Document& doc, std::ostream& out) override;
};

}  // namespace report
