/*
 * Paints a laid-out Document into a PDF held in memory and copies it to the output stream once the
 * painter has finished. Positions arrive in inches and pen widths in points; px and pen_px turn
 * both into device units. A page is painted as boxes, lines, polylines and then texts, so a later
 * kind covers an earlier one. Fonts are looked up by the names the document gives them, with a
 * fallback for unknown names.
 */
#include "report/pdf_renderer.h"

#include <QBuffer>
#include <QFont>
#include <QFontDatabase>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPolygonF>

#include <map>

namespace report {

namespace {

// px and pen_px scale by this and the writer is set to it; the two must agree or the drawing no
// longer fits the page.
constexpr int kResolution = 1200;  // device units per inch

// DejaVu Sans ships with the application's platform; when fontconfig does not
// list it (a bare container), load it from its usual place.
void ensure_fonts(const Document& doc) {
    // One check per process, made with the fonts of the first document rendered.
    static bool tried = false;
    if (tried)
        return;
    tried = true;
    const QStringList families = QFontDatabase::families();
    for (const FontDef& f : doc.fonts) {
        if (families.contains(QString::fromStdString(f.family)))
            continue;
        // The first missing family, whatever its name, loads the four files, so the remaining
        // families need no look.
        for (const char* file :
             {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf", "DejaVuSans-BoldOblique.ttf"})
            QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/") +
                                              QLatin1String(file));
        return;
    }
}

// A null definition gives the fallback, regular 9 pt DejaVu Sans. Sizes stay in points, which Qt
// scales to the device itself.
QFont make_font(const FontDef* f) {
    QFont font(f ? QString::fromStdString(f->family) : QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(f ? f->size_pt : 9.0);
    font.setBold(f && f->bold);
    font.setItalic(f && f->italic);
    font.setKerning(true);
    return font;
}

Qt::Alignment alignment(Align a) {
    switch (a) {
    case Align::Left: return Qt::AlignLeft;
    case Align::Center: return Qt::AlignHCenter;
    case Align::Right: return Qt::AlignRight;
    }
    return Qt::AlignLeft;
}

double px(double inches) { return inches * kResolution; }

QColor qcolor(platform::Rgb8 c) { return QColor(c.r, c.g, c.b); }

// 72 points make an inch, so a 0.5 pt pen is 0.5 / 72 * 1200, about 8.3 units.
double pen_px(double pt) { return pt / 72.0 * kResolution; }

}  // namespace

platform::Status PdfRenderer::render(const Document& doc, std::ostream& out) {
    ensure_fonts(doc);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The block destroys the writer before bytes is read. The painter is declared after the
        // writer and so goes first, on the early returns too.
        QPdfWriter writer(&buffer);
        writer.setResolution(kResolution);
        writer.setCreator(QStringLiteral("Posturion NUI"));
        writer.setTitle(QString::fromStdString(doc.title));
        // A document without pages still yields one blank sheet of 8.5 by 11 inches. The layout is
        // set before painting begins, with zero margins so that coordinates count from the sheet's
        // corner.
        const QSizeF first = doc.pages.empty() ? QSizeF(8.5, 11) : QSizeF(doc.pages[0].width, doc.pages[0].height);
        writer.setPageLayout(QPageLayout(QPageSize(first, QPageSize::Inch), QPageLayout::Portrait, QMarginsF()));

        std::map<std::string, QFont> fonts;
        // emplace keeps the first of two fonts with the same name, as Document::find_font does.
        for (const FontDef& f : doc.fonts)
            fonts.emplace(f.name, make_font(&f));
        const QFont fallback = make_font(nullptr);

        QPainter p;
        if (!p.begin(&writer))
            return platform::Status::fail("cannot start the PDF writer");
        for (std::size_t i = 0; i < doc.pages.size(); ++i) {
            const PageRun& page = doc.pages[i];
            if (i > 0) {
                // begin has already opened the first page; for later ones the size must be set
                // before newPage to apply to the page it starts.
                writer.setPageSize(QPageSize(QSizeF(page.width, page.height), QPageSize::Inch));
                if (!writer.newPage())
                    return platform::Status::fail("cannot start page " + std::to_string(i + 1) + " of the PDF");
            }
            for (const BoxRun& b : page.boxes) {
                const QRectF r(px(b.x), px(b.y), px(b.w), px(b.h));
                if (b.fill)
                    p.fillRect(r, qcolor(*b.fill));
                // Zero means no outline. A Qt pen of width 0 would still draw a hairline, so the
                // call is skipped.
                if (b.width_pt > 0) {
                    p.setPen(QPen(Qt::black, pen_px(b.width_pt)));
                    p.setBrush(Qt::NoBrush);
                    p.drawRect(r);
                }
            }
            for (const LineRun& l : page.lines) {
                p.setPen(QPen(qcolor(l.colour), pen_px(l.width_pt), Qt::SolidLine, Qt::FlatCap));
                p.drawLine(QPointF(px(l.x1), px(l.y1)), QPointF(px(l.x2), px(l.y2)));
            }
            for (const PolylineRun& l : page.polylines) {
                QPolygonF poly;
                poly.reserve(static_cast<qsizetype>(l.points.size()));
                for (const auto& [x, y] : l.points)
                    poly.append(QPointF(px(x), px(y)));
                p.setPen(QPen(qcolor(l.colour), pen_px(l.width_pt), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                p.setBrush(Qt::NoBrush);
                p.drawPolyline(poly);
            }
            // Texts are drawn with the pen, which still has the colour of the last line or box.
            p.setPen(Qt::black);
            // Points into the document's own text runs, which stay put while rendering.
            // Consecutive texts in one font set it once.
            const std::string* current = nullptr;
            for (const TextRun& t : page.texts) {
                if (!current || *current != t.font) {
                    auto it = fonts.find(t.font);
                    p.setFont(it == fonts.end() ? fallback : it->second);
                    current = &t.font;
                }
                // A zero-width box is a point the text starts from.
                const QRectF r(px(t.x), px(t.y), t.w > 0 ? px(t.w) : 0.0, px(t.h));
                // With zero width there is nothing to align within, so the text runs right from
                // its point, and TextDontClip lets it leave the box.
                const int flags = (alignment(t.w > 0 ? t.align : Align::Left) | Qt::AlignTop).toInt() |
                                  Qt::TextDontClip | Qt::TextSingleLine;
                p.drawText(r, flags, QString::fromStdString(t.text));
            }
            if (on_page)
                on_page(i + 1, doc.pages.size());
        }
        if (!p.end())
            return platform::Status::fail("cannot finish the PDF");
    }
    // Reached after a complete PDF, so the failures above leave out untouched.
    out.write(bytes.constData(), bytes.size());
    return out ? platform::Status::ok() : platform::Status::fail("cannot write the PDF");
}

}  // namespace report
