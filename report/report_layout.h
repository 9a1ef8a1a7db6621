// The laid-out report: pages of positioned text runs, lines and boxes, in
// inches from each page's top-left corner. Renderers only draw this.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/file_error.h"
#include "report/report_dataset.h"
#include "report/report_project.h"

namespace report {

struct TextRun {
    double x = 0, y = 0, w = 0, h = 0;  // the item's box; the text sits at its top
    std::string text;
    std::string font;
    Align align = Align::Left;
};

struct LineRun {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    double width_pt = 0.5;
    platform::Rgb8 colour{};  // black unless a chart says otherwise
};

// A chart's data line, drawn in graphic outputs only.
struct PolylineRun {
    std::vector<std::pair<double, double>> points;
    double width_pt = 1;
    platform::Rgb8 colour{};
};

struct BoxRun {
    double x = 0, y = 0, w = 0, h = 0;
    double width_pt = 0;  // 0: no outline
    std::optional<platform::Rgb8> fill;
};

struct PageRun {
    double width = 0, height = 0;
    std::vector<BoxRun> boxes;  // drawn first
    std::vector<LineRun> lines;
    std::vector<PolylineRun> polylines;
    std::vector<TextRun> texts;  // drawn last
};

struct Document {
    std::string report;
    std::string title;
    std::vector<FontDef> fonts;
    std::vector<PageRun> pages;

    const FontDef* find_font(const std::string& name) const;
};

// A section laid out after the band, from a page of its own: a title in the
// project's font "section", then rows of cells, one text line (1/7 in) each.
struct SectionRow {
    std::vector<std::string> cells;
    std::string font = "normal";
};

struct Section {
    std::string title;
    std::vector<double> columns;  // each cell's left edge, inches from the left margin
    std::vector<SectionRow> rows;
};

struct LayoutContext {
    std::string date;       // replaces {date} in captions
    bool graphics = false;  // lay out the charts regions (PDF); the plain text leaves them out
    std::vector<Section> sections{};
};

// Lays out one page definition: the header and footer on every page, the
// summary on the first, the charts regions after it (graphics only), the rows
// of the band that prints `data` flowing below with its headings repeated on
// every page (the page's other bands are left out), then
// the context's sections. {page}, {pages}, {date} and {report} in captions
// are replaced.
platform::Parsed<Document> layout(const Project& project, const Report& report, const Page& page, const Dataset* data,
                                  const LayoutContext& ctx);

// "YYYY-MM-DD HH:MM" for a date-time counted in days from 1899-12-30.
std::string format_datetime(double datetime);

// The intermediate report file: a line-based dump of the document.
void write_document(const Document& doc, std::ostream& out);

}  // namespace report
