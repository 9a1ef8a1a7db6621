/*
 * Places a report on pages as boxes, lines, polylines and texts at absolute positions in inches,
 * and can write the result as text. layout settles the page count first, because items may print
 * it, and returns its errors before it makes a page; it then fills the charts and band pages,
 * followed by the sections. place_items turns items into runs and hands charts to place_chart,
 * which maps values to positions with scale_to. format_datetime stands apart and turns a day count
 * into text.
 */
#include "report/report_layout.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace report {

// The result points into fonts and holds until that vector changes. Of two fonts with one name the
// first wins.
const FontDef* Document::find_font(const std::string& name) const {
    auto it = std::find_if(fonts.begin(), fonts.end(), [&](const FontDef& f) { return f.name == name; });
    return it == fonts.end() ? nullptr : &*it;
}

namespace {

// The values expand puts in. page is rewritten as each page starts; the other three stay the same
// for a whole layout.
struct Placeholders {
    std::string page, pages, date, report;
};

// Works in one pass and does not scan inserted values again. An unknown key or an unclosed brace
// is copied as it stands: on page 2, "{a{page}}" becomes "{a2}", since the failed key "a{page"
// costs one brace and the search goes on after it.
std::string expand(const std::string& text, const Placeholders& ph) {
    if (text.find('{') == std::string::npos)
        return text;
    std::string out;
    out.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '{') {
            const std::size_t close = text.find('}', i);
            if (close != std::string::npos) {
                const std::string_view key(text.data() + i + 1, close - i - 1);
                const std::string* value = key == "page"     ? &ph.page
                                           : key == "pages"  ? &ph.pages
                                           : key == "date"   ? &ph.date
                                           : key == "report" ? &ph.report
                                                             : nullptr;
                if (value) {
                    out += *value;
                    i = close + 1;
                    continue;
                }
            }
        }
        out += text[i++];
    }
    return out;
}

constexpr platform::Rgb8 kGrid{200, 204, 210}, kFrame{90, 96, 104}, kMarker{20, 28, 38};
constexpr double kLabelHeight = kLineHeight * 0.8;

// Clamps v to the range and maps it linearly to a..b. b may be below a, which flips the axis: 25
// in 0..100 mapped to 5..1 gives 4. An empty range, or one with a NaN limit, returns a and so
// avoids the division.
double scale_to(double v, double from, double to, double a, double b) {
    if (!(to > from))
        return a;
    return a + (std::clamp(v, from, to) - from) / (to - from) * (b - a);
}

void text_at(PageRun& out, double x, double y, double w, std::string text, const std::string& font, Align align) {
    out.texts.push_back(TextRun{x, y, w, kLabelHeight, std::move(text), font, align});
}

// A chart item as boxes, lines, a polyline and texts inside its frame.
void place_chart(const Item& it, double ox, double oy, PageRun& out) {
    const double x = ox + it.x, y = oy + it.y, w = it.w, h = it.h;
    // Without data the item keeps its place as an empty frame.
    if (!it.chart) {
        out.boxes.push_back(BoxRun{x, y, w, h, 0.5, std::nullopt});
        return;
    }
    const ChartData& c = *it.chart;
    if (c.kind == ChartData::Kind::Scales) {
        // One row per bar: caption | scale with bands and marker | value.
        const std::size_t n = std::max<std::size_t>(1, c.bars.size());
        // n is at least 1, so a chart without bars divides by one and then draws nothing.
        const double row = h / static_cast<double>(n);
        // The caps stop the side columns growing with the chart: at a width of 6, captions take
        // 2.2 and values 0.6, which leaves the scale from 2.2 to 5.32.
        const double label_w = std::min(w * 0.4, 2.2), value_w = std::min(w * 0.2, 0.6);
        const double s0 = x + label_w, s1 = x + w - value_w - 0.08;
        const double bar_h = std::min(row * 0.6, kLineHeight);
        for (std::size_t i = 0; i < c.bars.size(); ++i) {
            const ChartBar& b = c.bars[i];
            const double top = y + row * static_cast<double>(i);
            const double mid = top + row / 2;
            text_at(out, x, mid - kLabelHeight / 2, label_w - 0.05, b.label, it.font, Align::Left);
            for (const ChartBand& band : b.bands) {
                // Both ends are clamped to the scale: with limits 0 and 100, a band from 80 to 120
                // stops at the right edge, and one beyond the limits shrinks to zero width.
                const double a = scale_to(band.from, c.y_min, c.y_max, s0, s1);
                const double e = scale_to(band.to, c.y_min, c.y_max, s0, s1);
                out.boxes.push_back(BoxRun{a, mid - bar_h / 2, e - a, bar_h, 0, band.colour});
            }
            // Added after the bands, since boxes are painted in list order and a fill would cover
            // the outline. The marker follows for the same reason.
            out.boxes.push_back(BoxRun{s0, mid - bar_h / 2, s1 - s0, bar_h, 0.4, std::nullopt});
            // The marker is centred on the value but held inside the scale, so at the minimum it
            // begins at s0 instead of sticking out by half its width.
            const double m = scale_to(b.value, c.y_min, c.y_max, s0, s1);
            const double mw = 0.035;
            out.boxes.push_back(
                BoxRun{std::clamp(m - mw / 2, s0, s1 - mw), mid - bar_h * 0.75, mw, bar_h * 1.5, 0, kMarker});
            text_at(out, x + w - value_w, mid - kLabelHeight / 2, value_w, b.value_text, it.font, Align::Right);
        }
        return;
    }

    // Line and Columns: a plot area with the value axis on the left and the
    // labels below.
    const double gutter_left = 0.35, gutter_bottom = c.x_title.empty() ? 0.2 : 0.33, pad = 0.06;
    const double px0 = x + gutter_left, px1 = x + w - pad, py0 = y + pad, py1 = y + h - gutter_bottom;
    // The bottom edge is passed first because y grows downwards on the page: y_min lands on py1
    // and y_max on py0.
    auto map_y = [&](double v) { return scale_to(v, c.y_min, c.y_max, py1, py0); };
    for (const ChartTick& t : c.y_ticks) {
        const double ty = map_y(t.at);
        out.lines.push_back(LineRun{px0, ty, px1, ty, 0.3, kGrid});
        text_at(out, x, ty - kLabelHeight / 2, gutter_left - 0.06, t.label, it.font, Align::Right);
    }
    if (c.kind == ChartData::Kind::Line) {
        auto map_x = [&](double v) { return scale_to(v, c.x_min, c.x_max, px0, px1); };
        for (const ChartTick& t : c.x_ticks) {
            const double tx = map_x(t.at);
            out.lines.push_back(LineRun{tx, py0, tx, py1, 0.3, kGrid});
            // The 0.6 wide box starts 0.3 left of the tick, which centres the label on it.
            text_at(out, tx - 0.3, py1 + 0.03, 0.6, t.label, it.font, Align::Center);
        }
        PolylineRun line{{}, 1.0, c.line_colour};
        // Points outside the limits are not dropped: scale_to clamps them, and the curve then runs
        // along the edge of the plot.
        line.points.reserve(c.points.size());
        for (const auto& [px, py] : c.points)
            line.points.emplace_back(map_x(px), map_y(py));
        if (!line.points.empty())
            out.polylines.push_back(std::move(line));
    } else {
        const std::size_t n = std::max<std::size_t>(1, c.bars.size());
        // The bar takes the middle 60 percent of its slot. In a plot 3 wide with 4 bars a slot is
        // 0.75, and the bar covers 0.15 to 0.60 of it.
        const double slot = (px1 - px0) / static_cast<double>(n);
        for (std::size_t i = 0; i < c.bars.size(); ++i) {
            const ChartBar& b = c.bars[i];
            const double left = px0 + slot * static_cast<double>(i);
            // Columns stand on y_min, not on zero. A value at or below y_min gives a bar of zero
            // height.
            const double top = map_y(b.value), base = map_y(c.y_min);
            out.boxes.push_back(BoxRun{left + slot * 0.2, top, slot * 0.6, base - top, 0.4, b.colour});
            text_at(out, left, top - kLabelHeight - 0.02, slot, b.value_text, it.font, Align::Center);
            text_at(out, left, py1 + 0.03, slot, b.label, it.font, Align::Center);
        }
    }
    // The axes come after the grid lines so that they are painted over them.
    out.lines.push_back(LineRun{px0, py1, px1, py1, 0.5, kFrame});
    out.lines.push_back(LineRun{px0, py0, px0, py1, 0.5, kFrame});
    if (!c.x_title.empty())
        text_at(out, px0, py1 + 0.03 + kLabelHeight, px1 - px0, c.x_title, it.font, Align::Center);
}

// Item coordinates, including the far end of a line, are relative to the region's corner at ox,
// oy. Placeholders are replaced just in texts that ask for it.
void place_items(const std::vector<Item>& items, double ox, double oy, const Placeholders& ph, PageRun& out) {
    for (const Item& it : items) {
        switch (it.kind) {
        case ItemKind::Chart: place_chart(it, ox, oy, out); break;
        case ItemKind::Text:
            out.texts.push_back(TextRun{ox + it.x, oy + it.y, it.w, it.h, it.expand ? expand(it.text, ph) : it.text,
                                        it.font, it.align});
            break;
        case ItemKind::Line:
            out.lines.push_back(LineRun{ox + it.x, oy + it.y, ox + it.x2, oy + it.y2, it.line_width_pt});
            break;
        case ItemKind::Box:
            out.boxes.push_back(BoxRun{ox + it.x, oy + it.y, it.w, it.h, it.line_width_pt, it.fill});
            break;
        }
    }
}

// Rows that fit between the band's top and the footer, below the headings.
std::size_t band_capacity(const Band& band, double top, double bottom) {
    // The small tolerance catches exact fits that floating point puts just below a whole number:
    // 0.3 / 0.1 comes out slightly under 3 and would lose a row. Too little or negative room
    // returns 0 before the conversion to an unsigned type.
    const double room = bottom - top - band.heading_height;
    if (room < band.row_height - 1e-9)
        return 0;
    return static_cast<std::size_t>(std::floor(room / band.row_height + 1e-9));
}

constexpr double kSectionLine = 1.0 / 7.0;

// The pages one section takes: its title and a blank line on the first.
std::size_t section_pages(const Section& section, std::size_t lines_per_page) {
    // Rounds up: at 50 lines a page, 48 rows and the 2 opening lines fill one page, and 49 rows
    // need two. It must agree with the section loop in layout, or the printed page total would be
    // wrong.
    const std::size_t lines = section.rows.size() + 2;
    return (lines + lines_per_page - 1) / lines_per_page;
}

}  // namespace

platform::Parsed<Document> layout(const Project& project, const Report& report, const Page& page, const Dataset* data,
                                  const LayoutContext& ctx) {
    const double left = page.margins.left;
    const double top = page.margins.top;
    // The body lies between body_top and footer_top; charts, band rows and sections share these
    // two limits.
    const double footer_top = page.height - page.margins.bottom - page.footer.height;
    const double body_top = top + page.header.height;

    // The charts regions follow the summary, each on a new page when it does
    // not fit; the band starts below the last.
    struct Placed {
        const Region* region;
        std::size_t page;
        double top;
    };
    std::vector<Placed> placed;
    // Ends as the page of the last charts region, where the band starts too, while first_band_top
    // moves down past each region.
    std::size_t band_page = 0;
    double first_band_top = body_top + page.summary.height;
    if (ctx.graphics)
        for (const Region& r : page.charts) {
            // With a body from 1 to 10 and a summary ending at 4, a region 3 high sits at 4. One 4
            // high would then reach 11, so it moves to the top of the next page, and the band
            // starts there at 5.
            if (first_band_top + r.height > footer_top + 1e-9) {
                ++band_page;
                first_band_top = body_top;
            }
            placed.push_back(Placed{&r, band_page, first_band_top});
            first_band_top += r.height;
        }

    Document doc;
    doc.report = report.name;
    doc.title = report.title;
    doc.fonts = project.fonts;

    // The band of the dataset handed in; a page with bands needs one of them.
    const Band* band = data ? page.band_for(data->name()) : nullptr;
    // A page without bands passes with a null band, whether or not a dataset was handed in; it
    // then gets its regions and the sections alone.
    if (!band && !page.bands.empty()) {
        const Band& b = page.bands.front();
        return platform::Parsed<Document>::fail(
            platform::FileError{project.file, b.source_line, 0,
                                data ? "page '" + page.name + "' has no band for dataset '" + data->name() + "'"
                                     : "band '" + b.name + "' needs dataset '" + b.dataset + "'"});
    }
    // Runs parallel to the band's columns, so names are looked up once and the row loop works with
    // indexes.
    std::vector<int> field_of_column;
    // capacity starts at 1 so that the page count below can divide by it when there is no band.
    std::size_t rows = 0, first_capacity = 0, capacity = 1;
    if (band) {
        for (const Column& c : band->columns) {
            field_of_column.push_back(data->field_index(c.field));
            if (field_of_column.back() < 0)
                return platform::Parsed<Document>::fail(platform::FileError{
                    project.file, c.source_line, 0, "dataset '" + data->name() + "' has no field '" + c.field + "'"});
        }
        rows = data->row_count();
        // This may be 0 when the charts leave no room; the rows then start on the next page. A
        // capacity of 0 on a full page is an error, because the rows could not be placed at all.
        first_capacity = band_capacity(*band, first_band_top, footer_top);
        capacity = band_capacity(*band, body_top, footer_top);
        if (capacity == 0)
            return platform::Parsed<Document>::fail(
                platform::FileError{project.file, band->source_line, 0,
                                    "band '" + band->name + "' has no room for a row below the header"});
    }
    const std::size_t rest = rows > first_capacity ? rows - first_capacity : 0;
    // With the band starting on page index 1, 100 rows, room for 10 there and 40 on later pages,
    // 90 rows remain and need 3 pages, 5 in total. Without rows the count is still at least one.
    const std::size_t band_pages = band_page + 1 + (rest + capacity - 1) / capacity;
    // A body 9 inches high holds 63 section lines of a seventh of an inch.
    const auto lines_per_page = static_cast<std::size_t>(std::floor((footer_top - body_top) / kSectionLine + 1e-9));
    std::size_t page_count = band_pages;
    // Three lines are the least that holds the title, the blank and one row. The check also keeps
    // a zero out of the division in section_pages.
    if (!ctx.sections.empty() && lines_per_page < 3)
        return platform::Parsed<Document>::fail(
            platform::FileError{project.file, 0, 0, "page '" + page.name + "' has no room for a section"});
    for (const Section& section : ctx.sections)
        page_count += section_pages(section, lines_per_page);

    Placeholders ph{{}, std::to_string(page_count), ctx.date, report.name};
    doc.pages.reserve(page_count);
    std::size_t next_row = 0;
    // Sets the page number before placing items, because header and footer texts may print it. The
    // summary goes on the first page, which the loop below makes even when there is no band.
    auto new_page = [&]() -> PageRun& {
        ph.page = std::to_string(doc.pages.size() + 1);
        PageRun& run = doc.pages.emplace_back();
        run.width = page.width;
        run.height = page.height;
        place_items(page.header.items, left, top, ph, run);
        if (doc.pages.size() == 1)
            place_items(page.summary.items, left, body_top, ph, run);
        place_items(page.footer.items, left, footer_top, ph, run);
        return run;
    };
    for (std::size_t p = 0; p < band_pages; ++p) {
        PageRun& run = new_page();
        for (const Placed& c : placed)
            if (c.page == p)
                place_items(c.region->items, left, c.top, ph, run);

        // Pages before this one hold charts regions and no part of the band.
        if (p < band_page)
            continue;
        const std::size_t cap = p == band_page ? first_capacity : capacity;
        // With no room for a row here the headings are left out too, and appear with the first
        // rows on the next page.
        if (!band || cap == 0)
            continue;
        const double band_top = p == band_page ? first_band_top : body_top;
        place_items(band->items, left, band_top, ph, run);
        const std::size_t end = std::min(rows, next_row + cap);
        // One heading and one cell per row for each column: 4 columns and 40 rows add 164 texts.
        run.texts.reserve(run.texts.size() + band->columns.size() * (1 + end - next_row));
        // Headings repeat on each page that shows the band. If columns_at leaves no space above
        // heading_height, the heading box takes the row height.
        for (const Column& c : band->columns)
            run.texts.push_back(TextRun{
                left + c.x, band_top + band->columns_at, c.w,
                band->heading_height > band->columns_at ? band->heading_height - band->columns_at : band->row_height,
                expand(c.heading, ph), c.heading_font, c.align});
        for (std::size_t r = next_row; r < end; ++r) {
            // Counted from the page's first row, so row 12 on a page that starts with row 10 sits
            // two row heights below the headings.
            const double y = band_top + band->heading_height + static_cast<double>(r - next_row) * band->row_height;
            for (std::size_t k = 0; k < band->columns.size(); ++k) {
                const Column& c = band->columns[k];
                run.texts.push_back(TextRun{left + c.x, y, c.w, band->row_height,
                                            data->value(r, static_cast<std::size_t>(field_of_column[k])), c.font,
                                            c.align});
            }
        }
        next_row = end;
    }
    const double width = page.width - page.margins.left - page.margins.right;
    for (const Section& section : ctx.sections) {
        // A pointer, since a long section has to switch to a further page midway.
        PageRun* run = &new_page();
        run->texts.push_back(TextRun{left, body_top, width, kSectionLine, section.title, "section", Align::Left});
        std::size_t line = 2;
        for (const SectionRow& row : section.rows) {
            if (line == lines_per_page) {
                run = &new_page();
                line = 0;
            }
            const double y = body_top + static_cast<double>(line++) * kSectionLine;
            // Cells beyond the section's columns are dropped, and a short row leaves its last
            // columns empty.
            for (std::size_t k = 0; k < row.cells.size() && k < section.columns.size(); ++k) {
                const double x = section.columns[k];
                // A cell reaches to the next column and the last one to the right margin: columns
                // at 0, 2 and 5 in a width of 7 are 2, 3 and 2 wide.
                const double w = (k + 1 < section.columns.size() ? section.columns[k + 1] : width) - x;
                run->texts.push_back(TextRun{left + x, y, w, kSectionLine, row.cells[k], row.font, Align::Left});
            }
        }
    }
    return platform::Parsed<Document>::ok(std::move(doc));
}

// The whole part counts days and the fraction is the time of day: 25569.5 gives "1970-01-01
// 12:00". NaN and infinity give an empty string.
std::string format_datetime(double datetime) {
    if (!std::isfinite(datetime))
        return {};
    // floor, not truncation, keeps the time of day positive below zero: -0.25 is day -1 at 18:00.
    double day = std::floor(datetime);
    long long minutes = std::llround((datetime - day) * 1440.0);
    // Rounding can reach a full day: a fraction of 0.9999 is 1439.856 minutes, rounds to 1440 and
    // becomes 00:00 of the next day.
    if (minutes >= 1440) {
        minutes -= 1440;
        day += 1;
    }
    // Civil date from a day count (days from 1970-01-01 after the shift).
    long long z = static_cast<long long>(day) - 25569 + 719468;
    // 146097 days make 400 Gregorian years. Integer division truncates towards zero, so negative
    // counts are shifted first to round down: -1 belongs to era -1.
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    // Years are counted from 1 March here, which puts the leap day at the end. For 1970-01-01, z
    // is 719468, era 4, yoe 369 and doy 306.
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Month 0 is March, and five months from there have 153 days. A doy of 306 gives month 10 and
    // day 1.
    const long long mp = (5 * doy + 2) / 153;
    const long long d = doy - (153 * mp + 2) / 5 + 1;
    const long long m = mp < 10 ? mp + 3 : mp - 9;
    // January and February close a year that began in March, so they belong to the next calendar
    // year: 369 + 1600 + 1 is 1970.
    const long long y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    char buf[128];
    std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld %02lld:%02lld", y, m, d, minutes / 60, minutes % 60);
    return buf;
}

namespace {

// Quotes and backslashes get a backslash in front, so a quote inside the text cannot be taken for
// the closing one.
void quoted(std::string& out, const std::string& s) {
    out += '"';
    for (char c : s) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    out += '"';
}

const char* align_name(Align a) {
    switch (a) {
    case Align::Left: return "left";
    case Align::Center: return "center";
    case Align::Right: return "right";
    }
    return "left";
}

// Appends " <v>" with four decimals.
void num(std::string& out, double v) {
    char buf[64];
    buf[0] = ' ';
    // to_chars ignores the locale, so the decimal separator stays a point: 8.5 becomes " 8.5000".
    // If the number does not fit the buffer, just the blank is appended.
    auto [end, ec] = std::to_chars(buf + 1, buf + sizeof buf, v, std::chars_format::fixed, 4);
    out.append(buf, ec == std::errc{} ? end : buf + 1);
}

// Appends " #rrggbb".
void colour(std::string& out, platform::Rgb8 c) {
    char buf[16];
    // Two digits per channel: 200, 204, 210 becomes " #c8ccd2".
    std::snprintf(buf, sizeof buf, " #%02x%02x%02x", c.r, c.g, c.b);
    out += buf;
}

}  // namespace

// Writes one line per run, in the document's order, so equal documents give equal text. Text is
// gathered and written page by page; the stream's state is left for the caller to check.
void write_document(const Document& doc, std::ostream& out) {
    std::string s = "posturion-ndr 1\nreport ";
    quoted(s, doc.report);
    s += ' ';
    quoted(s, doc.title);
    s += '\n';
    for (const FontDef& f : doc.fonts) {
        s += "font " + f.name + ' ';
        quoted(s, f.family);
        num(s, f.size_pt);
        s += f.bold ? " bold" : "";
        s += f.italic ? " italic" : "";
        s += '\n';
    }
    s += "pages " + std::to_string(doc.pages.size()) + '\n';
    for (std::size_t p = 0; p < doc.pages.size(); ++p) {
        const PageRun& page = doc.pages[p];
        s += "page " + std::to_string(p + 1);
        num(s, page.width);
        num(s, page.height);
        s += '\n';
        for (const BoxRun& b : page.boxes) {
            s += "box";
            for (double v : {b.x, b.y, b.w, b.h, b.width_pt})
                num(s, v);
            if (b.fill)
                colour(s, *b.fill);
            s += '\n';
        }
        for (const LineRun& l : page.lines) {
            s += "line";
            for (double v : {l.x1, l.y1, l.x2, l.y2, l.width_pt})
                num(s, v);
            // The default colour is omitted, so the field appears just on lines that differ from
            // it.
            if (l.colour != platform::Rgb8{})
                colour(s, l.colour);
            s += '\n';
        }
        for (const PolylineRun& l : page.polylines) {
            s += "polyline";
            num(s, l.width_pt);
            colour(s, l.colour);
            // The number of points comes first, so a reader knows how many coordinate pairs
            // follow.
            s += ' ' + std::to_string(l.points.size());
            for (const auto& [px, py] : l.points) {
                num(s, px);
                num(s, py);
            }
            s += '\n';
        }
        for (const TextRun& t : page.texts) {
            s += "text";
            for (double v : {t.x, t.y, t.w, t.h})
                num(s, v);
            s += ' ';
            s += t.font;
            s += ' ';
            s += align_name(t.align);
            s += ' ';
            quoted(s, t.text);
            s += '\n';
        }
        out.write(s.data(), static_cast<std::streamsize>(s.size()));
        s.clear();
    }
    // Sends the heading lines of a document without pages; otherwise the last page has already
    // emptied s.
    out.write(s.data(), static_cast<std::streamsize>(s.size()));
}

}  // namespace report
