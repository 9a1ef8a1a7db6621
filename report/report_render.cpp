/*
 * Turns a laid-out document into plain text by drawing each page on a grid of characters and
 * writing the rows out. One conversion maps inches to cells, and one bounds-checked write clips
 * whatever falls off the page. Text is decoded so that each code point takes one cell, then
 * encoded again as UTF-8. Boxes, lines and texts are drawn in that order, later marks replacing
 * earlier ones except where strokes cross.
 */
#include "report/report_render.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace report {

namespace {

std::u32string decode_utf8(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
        if (extra < 0 || (extra > 0 && i + static_cast<std::size_t>(extra) >= s.size())) {
            out += U'?';  // a stray byte still takes one cell
            ++i;
            continue;
        }
        // The mask strips the length bits of the lead byte: for C3 A9 it leaves 3, and the loop
        // makes (3 << 6) | 0x29 = 0xE9.
        char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            ok = ok && (cc & 0xC0) == 0x80;
            cp = (cp << 6) | (cc & 0x3F);
        }
        out += ok ? cp : U'?';
        // After a bad sequence only the lead byte is skipped, so a valid character right behind it
        // is still decoded.
        i += ok ? static_cast<std::size_t>(extra) + 1 : 1;
    }
    return out;
}

void encode_utf8(char32_t cp, std::string& out) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The grid cell an edge at this many inches falls in; the small bias keeps
// lengths given in ch and ln on their exact cells.
int cell(double inches, int per_inch) {
    // Floor, unlike a plain cast, sends -0.05 inches at 10 per inch to cell -1, which is then
    // clipped instead of landing in column 0.
    return static_cast<int>(std::clamp(std::floor(inches * per_inch + 1e-6), -1e6, 1e6));  // never overflows int
}

class Grid {
public:
    // Neither size may be negative, as both are cast to an unsigned type.
    Grid(int cols, int rows)
        : cols_(cols), rows_(rows),
          cells_(static_cast<std::size_t>(rows), std::u32string(static_cast<std::size_t>(cols), U' ')) {}

    void put(int col, int row, char32_t c) {
        if (col < 0 || row < 0 || col >= cols_ || row >= rows_)
            return;
        char32_t& cur = cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
        // Only a '-' meeting a '|' merges; a later stroke over a '+' replaces it.
        const bool crossing = (c == U'-' && cur == U'|') || (c == U'|' && cur == U'-');
        cur = crossing ? U'+' : c;
    }
    void write(std::string& out) const {
        for (const std::u32string& row : cells_) {
            std::size_t end = row.find_last_not_of(U' ');
            // A blank row still gets its newline, which keeps every page at its full number of
            // lines.
            end = end == std::u32string::npos ? 0 : end + 1;
            for (std::size_t i = 0; i < end; ++i)
                encode_utf8(row[i], out);
            out += '\n';
        }
    }

private:
    int cols_, rows_;
    std::vector<std::u32string> cells_;
};

constexpr int kCols = TextRenderer::kColumnsPerInch;
constexpr int kRows = TextRenderer::kLinesPerInch;

void draw_page(const PageRun& page, std::string& out) {
    Grid g(cell(page.width, kCols), cell(page.height, kRows));
    for (const BoxRun& b : page.boxes) {
        if (b.width_pt <= 0)
            continue;
        // The far edge is exclusive: x = 1 and w = 2 inches cover columns 10 to 29. A box narrower
        // than a cell still gets one.
        const int c0 = cell(b.x, kCols), c1 = std::max(c0, cell(b.x + b.w, kCols) - 1);
        const int r0 = cell(b.y, kRows), r1 = std::max(r0, cell(b.y + b.h, kRows) - 1);
        for (int c = c0; c <= c1; ++c) {
            g.put(c, r0, U'-');
            g.put(c, r1, U'-');
        }
        for (int r = r0; r <= r1; ++r) {
            g.put(c0, r, U'|');
            g.put(c1, r, U'|');
        }
        // Corners go last because in a box one column wide the second '|' has overwritten the '+'
        // made by the first.
        for (int c : {c0, c1})
            for (int r : {r0, r1})
                g.put(c, r, U'+');
    }
    for (const LineRun& l : page.lines) {
        // Only an exactly level line is horizontal; any other is drawn upright at x1, without
        // using x2.
        if (l.y1 == l.y2) {
            const int r = cell(l.y1, kRows);
            const int a = cell(std::min(l.x1, l.x2), kCols), b = cell(std::max(l.x1, l.x2), kCols);
            for (int c = a; c < std::max(b, a + 1); ++c)
                g.put(c, r, U'-');
        } else {
            const int c = cell(l.x1, kCols);
            const int a = cell(std::min(l.y1, l.y2), kRows), b = cell(std::max(l.y1, l.y2), kRows);
            for (int r = a; r < std::max(b, a + 1); ++r)
                g.put(c, r, U'|');
        }
    }
    for (const TextRun& t : page.texts) {
        const std::u32string s = decode_utf8(t.text);
        const int len = static_cast<int>(s.size());
        const int left = cell(t.x, kCols);
        // Without a width the room equals the text, so every alignment starts at the left edge.
        // With x = 1, w = 1 and four characters, right alignment starts at 10 + 10 - 4 = 16.
        // Longer text is not cut to its room.
        const int room = t.w > 0 ? cell(t.x + t.w, kCols) - left : len;
        int start = left;
        if (t.align == Align::Right)
            start = left + room - len;
        else if (t.align == Align::Center)
            start = left + (room - len) / 2;
        const int row = cell(t.y, kRows);
        for (int i = 0; i < len; ++i)
            g.put(start + i, row, s[static_cast<std::size_t>(i)]);
    }
    g.write(out);
}

}  // namespace

platform::Status TextRenderer::render(const Document& doc, std::ostream& out) {
    std::string page_text;
    for (std::size_t i = 0; i < doc.pages.size(); ++i) {
        page_text.clear();
        draw_page(doc.pages[i], page_text);
        out.write(page_text.data(), static_cast<std::streamsize>(page_text.size()));
        if (on_page)
            on_page(i + 1, doc.pages.size());
        if (!out)
            return platform::Status::fail("cannot write the text report");
    }
    return platform::Status::ok();
}

}  // namespace report
