// A report project: fonts, dataset definitions and reports made of pages with
// positioned items, read from the text format described in docs/report-format.md.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/colour.h"
#include "platform/file_error.h"

namespace report {

// Lengths are inches from the top-left corner of the area they belong to.
inline constexpr double kCharWidth = 0.1;         // one column of the text grid (10 per inch)
inline constexpr double kLineHeight = 1.0 / 7.0;  // one line of the text grid (7 per inch)
// Bounds on what a printer can print, so that no project makes a page too big to render.
inline constexpr double kMaxLength = 100.0;        // inches, any length
inline constexpr double kMinRowHeight = 1 / 72.0;  // inches, a band row
inline constexpr double kMaxPoints = 1000.0;       // a font size or line width in points
inline constexpr int kMaxFieldWidth = 10000;       // characters

enum class Align { Left, Center, Right };

struct FontDef {
    std::string name;
    std::string family = "DejaVu Sans";
    double size_pt = 9.0;
    bool bold = false;
    bool italic = false;
    int source_line = 0;
};

enum class ItemKind { Text, Line, Box, Chart };

// What a chart item draws; the program hands it over by the item's name.
struct ChartBand {
    double from = 0, to = 0;  // in the chart's value range
    platform::Rgb8 colour;
};

struct ChartBar {
    std::string label;
    double value = 0;              // in the chart's value range
    std::string value_text;        // printed beside the bar or above the column
    platform::Rgb8 colour;         // the column's fill
    std::vector<ChartBand> bands;  // a scale's coloured bands; its value is a marker
};

struct ChartTick {
    double at = 0;
    std::string label;
};

struct ChartData {
    // Line: points over x and y. Scales: one row per bar, a 0..y_max scale with
    // bands and a marker. Columns: one filled column per bar from y_min.
    enum class Kind { Line, Scales, Columns };
    Kind kind = Kind::Line;
    double x_min = 0, x_max = 1, y_min = 0, y_max = 1;
    std::vector<ChartTick> x_ticks, y_ticks;
    std::string x_title;
    std::vector<std::pair<double, double>> points;  // Line, in order
    platform::Rgb8 line_colour{220, 30, 30};
    std::vector<ChartBar> bars;  // Scales and Columns
};

struct Item {
    ItemKind kind = ItemKind::Text;
    std::string name;  // empty for captions, lines and boxes: they cannot be found
    // Text and box: top-left corner and size. Line: from (x, y) to (x2, y2).
    double x = 0, y = 0, w = 0, h = 0;
    double x2 = 0, y2 = 0;
    std::string font = "normal";
    Align align = Align::Left;
    std::string text;
    bool expand = true;                  // placeholders such as {page} are replaced; off once the program sets the text
    double line_width_pt = 0;            // line and box outline; a box with 0 has no outline
    std::optional<platform::Rgb8> fill;  // box only
    std::optional<ChartData> chart;      // chart only; an empty frame until the program sets it
    int source_line = 0;
};

// A part of the page with items placed relative to its top-left corner.
struct Region {
    double height = 0;
    std::vector<Item> items;
};

// One cell of the band's row and its heading.
struct Column {
    std::string field;
    double x = 0, w = 0;
    Align align = Align::Left;
    std::string font = "normal";
    std::string heading_font = "bold";
    std::string heading;
    int source_line = 0;
};

// One row per dataset record, flowing from page to page; its items and column
// headings repeat at the top of the band on every page.
struct Band {
    std::string name;
    std::string dataset;
    double heading_height = 0;
    double columns_at = 0;  // top of the column headings within the heading area
    double row_height = kLineHeight;
    std::vector<Item> items;
    std::vector<Column> columns;
    int source_line = 0;
};

struct Margins {
    double left = 0, top = 0, right = 0, bottom = 0;
};

struct Page {
    std::string name;
    double width = 210.0 / 25.4;  // A4 unless the project says otherwise
    double height = 297.0 / 25.4;
    Margins margins;
    Region header;   // top of every page
    Region summary;  // first page only, below the header
    Region footer;   // bottom of every page
    // After the summary, in order, in graphic outputs only (the plain text
    // leaves them out); each starts a new page when it does not fit.
    std::vector<Region> charts;
    // One band per dataset at most; a run prints the band of the dataset it fills.
    std::vector<Band> bands;
    int source_line = 0;

    // The band that prints `dataset`, or nullptr.
    const Band* band_for(std::string_view dataset) const;

    // Named text item, or nullptr.
    Item* find_item(std::string_view item_name);
    const Item* find_item(std::string_view item_name) const;
    // Sets the text of a named text item; printed as given, without placeholders.
    platform::Status set_item_text(std::string_view item_name, std::string text);
    // Hands a chart item its data.
    platform::Status set_chart(std::string_view item_name, ChartData data);
};

struct FieldDef {
    std::string name;
    int width = 1;  // nominal width in characters; values longer than it are kept whole
};

struct DatasetDef {
    std::string name;
    std::vector<FieldDef> fields;
    int source_line = 0;
};

struct Report {
    std::string name;
    std::string title;
    std::vector<Page> pages;
    int source_line = 0;
};

struct Project {
    std::string file;  // where it was read from, for messages
    std::vector<FontDef> fonts;
    std::vector<DatasetDef> datasets;
    std::vector<Report> reports;

    const Report* find_report(std::string_view name) const;
    Report* find_report(std::string_view name);
    // By its full name, e.g. "Report1.Page1".
    Page* find_page(std::string_view name);
    const Page* find_page(std::string_view name) const;
    const DatasetDef* find_dataset(std::string_view name) const;
    const FontDef* find_font(std::string_view name) const;
};

// The first line of every project.
inline constexpr std::string_view kProjectMagic = "posturion-report 1";

platform::Parsed<Project> parse_project(std::string_view text, std::string file_name = {});
// A report project is a page description of a few hundred lines.
inline constexpr std::uintmax_t kMaxProjectBytes = 4ull << 20;

platform::Parsed<Project> load_project(const std::filesystem::path& file);

}  // namespace report
