/*
 * Turns a page template, a dataset and extra text sections into positioned text, line and box
 * runs, then writes the finished document out as plain text. The layout first works out how many
 * rows fit on a page and from that the total page count, because placeholders on the first page
 * may already show the total. It then emits the pages in order: the band's rows first, then each
 * section on pages of its own. The counting helpers and the emitting loops must agree on where
 * pages break, so a change to one needs the same change in the other.
 */
#include "owas/report/report_layout.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace report {

// Fonts are matched by exact name and the first of any duplicates wins. The pointer refers into
// fonts, so it lasts only as long as that vector is left unchanged; null means no such font.
const FontDef* Document::find_font(const std::string& name) const {
    auto it = std::find_if(fonts.begin(), fonts.end(), [&](const FontDef& f) { return f.name == name; });
    return it == fonts.end() ? nullptr : &*it;
}

namespace {

// The page member is rewritten for every new page; the other values stay fixed for the whole
// layout.
struct Placeholders {
    std::string page, pages, date, report;
};

// Replaces known {key} marks in one pass, so "{page} of {pages}" becomes "2 of 5". Inserted values
// are not scanned again, and unknown keys or an unclosed brace stay in the text as written.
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
        // An unmatched brace is copied alone and the scan resumes right after it, so in "{x{page}"
        // the inner mark is still found.
        out += text[i++];
    }
    return out;
}

// Item coordinates are relative to the region they belong to; ox and oy move them onto the page.
// Both ends of a line are shifted, while widths and heights are kept.
void place_items(const std::vector<Item>& items, double ox, double oy, const Placeholders& ph, PageRun& out) {
    for (const Item& it : items) {
        switch (it.kind) {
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
    const double room = bottom - top - band.heading_height;
    // Also catches negative room, which must not reach the unsigned conversion below.
    if (room < band.row_height - 1e-9)
        return 0;
    // The small addend absorbs rounding in the division: 0.6 / 0.2 comes out just under 3 and
    // would otherwise lose a row.
    return static_cast<std::size_t>(std::floor(room / band.row_height + 1e-9));
}

constexpr double kSectionLine = 1.0 / 7.0;

// The pages one section takes: its title and a blank line on the first.
std::size_t section_pages(const Section& section, std::size_t lines_per_page) {
    const std::size_t lines = section.rows.size() + 2;
    // Rounds up: 10 rows make 12 lines, which at 6 lines per page take 2 pages.
    return (lines + lines_per_page - 1) / lines_per_page;
}

}  // namespace

// Fails, with the project file and source line where known, if the dataset or a column's field is
// missing or if rows or sections have no room. These checks all come before the first page is
// built.
platform::Parsed<Document> layout(const Project& project, const Report& report, const Page& page, const Dataset* data,
                                  const LayoutContext& ctx) {
    const double left = page.margins.left;
    const double top = page.margins.top;
    const double footer_top = page.height - page.margins.bottom - page.footer.height;
    const double body_top = top + page.header.height;
    const double first_band_top = body_top + page.summary.height;

    Document doc;
    doc.report = report.name;
    doc.title = report.title;
    doc.fonts = project.fonts;

    const Band* band = page.band ? &*page.band : nullptr;
    std::vector<int> field_of_column;
    // With no band, rows stays 0 and the capacity of 1 keeps the division below valid, giving
    // exactly one page for the header, summary and footer.
    std::size_t rows = 0, first_capacity = 0, capacity = 1;
    if (band) {
        if (!data || data->name() != band->dataset)
            return platform::Parsed<Document>::fail(platform::FileError{
                project.file, band->source_line, 0, "band '" + band->name + "' needs dataset '" + band->dataset + "'"});
        for (const Column& c : band->columns) {
            field_of_column.push_back(data->field_index(c.field));
            if (field_of_column.back() < 0)
                return platform::Parsed<Document>::fail(platform::FileError{
                    project.file, c.source_line, 0, "dataset '" + data->name() + "' has no field '" + c.field + "'"});
        }
        rows = data->row_count();
        first_capacity = band_capacity(*band, first_band_top, footer_top);
        capacity = band_capacity(*band, body_top, footer_top);
        // Only the later pages must have room. If the summary fills the first page, first_capacity
        // is 0 and the rows start on page two.
        if (capacity == 0)
            return platform::Parsed<Document>::fail(
                platform::FileError{project.file, band->source_line, 0,
                                    "band '" + band->name + "' has no room for a row below the header"});
    }
    const std::size_t rest = rows > first_capacity ? rows - first_capacity : 0;
    // The first page always counts, even without rows. For 50 rows with capacities 20 and 25, 30
    // rows remain and need 2 more pages, 3 in all.
    const std::size_t band_pages = 1 + (rest + capacity - 1) / capacity;
    const auto lines_per_page = static_cast<std::size_t>(std::floor((footer_top - body_top) / kSectionLine + 1e-9));
    std::size_t page_count = band_pages;
    if (!ctx.sections.empty() && lines_per_page < 3)
        return platform::Parsed<Document>::fail(
            platform::FileError{project.file, 0, 0, "page '" + page.name + "' has no room for a section"});
    for (const Section& section : ctx.sections)
        page_count += section_pages(section, lines_per_page);

    Placeholders ph{{}, std::to_string(page_count), ctx.date, report.name};
    doc.pages.reserve(page_count);
    std::size_t next_row = 0;
    // Starts a page with its fixed parts. The number is taken before the page is added, hence the
    // + 1. Callers use the returned reference only until their next call.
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

        const std::size_t cap = p == 0 ? first_capacity : capacity;
        if (!band || cap == 0)
            continue;
        const double band_top = p == 0 ? first_band_top : body_top;
        place_items(band->items, left, band_top, ph, run);
        const std::size_t end = std::min(rows, next_row + cap);
        run.texts.reserve(run.texts.size() + band->columns.size() * (1 + end - next_row));
        for (const Column& c : band->columns)
            run.texts.push_back(TextRun{left + c.x, band_top, c.w,
                                        band->heading_height > 0 ? band->heading_height : band->row_height,
                                        expand(c.heading, ph), c.heading_font, c.align});
        for (std::size_t r = next_row; r < end; ++r) {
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
        PageRun* run = &new_page();
        run->texts.push_back(TextRun{left, body_top, width, kSectionLine, section.title, "section", Align::Left});
        std::size_t line = 2;
        for (const SectionRow& row : section.rows) {
            // Tested before a row is placed, so a section that exactly fills its page opens no
            // empty one, as section_pages counts it.
            if (line == lines_per_page) {
                run = &new_page();
                line = 0;
            }
            const double y = body_top + static_cast<double>(line++) * kSectionLine;
            // Cells beyond the defined columns are dropped, and a short row leaves its remaining
            // columns empty.
            for (std::size_t k = 0; k < row.cells.size() && k < section.columns.size(); ++k) {
                const double x = section.columns[k];
                // A column reaches to the start of the next one, the last to the right margin:
                // starts 0 and 2 in a width of 6.5 give 2 and 4.5.
                const double w = (k + 1 < section.columns.size() ? section.columns[k + 1] : width) - x;
                run->texts.push_back(TextRun{left + x, y, w, kSectionLine, row.cells[k], row.font, Align::Left});
            }
        }
    }
    return platform::Parsed<Document>::ok(std::move(doc));
}

// Takes a day count whose fraction is the time of day, with day 25569 as 1970-01-01: 25569.5 gives
// "1970-01-01 12:00". Infinite or NaN input gives an empty string.
std::string format_datetime(double datetime) {
    if (!std::isfinite(datetime))
        return {};
    double day = std::floor(datetime);
    long long minutes = std::llround((datetime - day) * 1440.0);
    // Rounding to the nearest minute can reach 24:00, as 23:59:40 does; that becomes 00:00 of the
    // next day.
    if (minutes >= 1440) {
        minutes -= 1440;
        day += 1;
    }
    // Civil date from a day count (days from 1970-01-01 after the shift).
    long long z = static_cast<long long>(day) - 25569 + 719468;
    // An era is 400 years, or 146097 days. Division truncates toward zero, so negative counts are
    // adjusted first to round down.
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0, which puts the leap day at the end of the year. Day 306 gives
    // month 10, which is January.
    const long long mp = (5 * doy + 2) / 153;
    const long long d = doy - (153 * mp + 2) / 5 + 1;
    const long long m = mp < 10 ? mp + 3 : mp - 9;
    // January and February close the March-based year, so they belong to the next calendar year.
    const long long y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    char buf[128];
    std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld %02lld:%02lld", y, m, d, minutes / 60, minutes % 60);
    return buf;
}

namespace {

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
    // to_chars ignores the locale, so the decimal separator is always a point. If the value does
    // not fit the buffer, only the space is appended.
    auto [end, ec] = std::to_chars(buf + 1, buf + sizeof buf, v, std::chars_format::fixed, 4);
    out.append(buf, ec == std::errc{} ? end : buf + 1);
}

}  // namespace

// Builds the text in one string that is written out and reused page by page; the document header
// goes out with the first page. Write failures show only in the state of out.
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
            // The colour is an optional last field, present only for filled boxes.
            if (b.fill) {
                char buf[16];
                std::snprintf(buf, sizeof buf, " #%02x%02x%02x", b.fill->r, b.fill->g, b.fill->b);
                s += buf;
            }
            s += '\n';
        }
        for (const LineRun& l : page.lines) {
            s += "line";
            for (double v : {l.x1, l.y1, l.x2, l.y2, l.width_pt})
                num(s, v);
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
    // Has something to write only when the document has no pages; otherwise the loop has already
    // emptied the string.
    out.write(s.data(), static_cast<std::streamsize>(s.size()));
}

}  // namespace report
