/*
 * Draws a titled bar chart as a Qt widget. The setters store a bar's new value or colour and ask
 * for a repaint only when something changed. Painting derives the whole layout from the current
 * widget size and font, then draws the grid first and the bars over it.
 */
#include "assessment/ui/bar_chart.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace assessment_ui {

BarChart::BarChart(const QString& title, QVector<Bar> bars, double axis_max, bool axis_labels, bool value_marks,
                   QWidget* parent)
    : QWidget(parent), title_(title), bars_(std::move(bars)), axis_max_(axis_max), axis_labels_(axis_labels),
      value_marks_(value_marks) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void BarChart::set_value(int bar, double value) {
    // Skipping an unchanged value spares a repaint when the same figure is set repeatedly. The
    // index must be that of an existing bar.
    if (bars_[bar].value == value)
        return;
    bars_[bar].value = value;
    update();
}

void BarChart::set_bar(int bar, double value, const QColor& colour) {
    if (bars_[bar].value == value && bars_[bar].colour == colour)
        return;
    bars_[bar].value = value;
    bars_[bar].colour = colour;
    update();
}

void BarChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Qt::white);
    const QFontMetrics fm(font());
    QFont title_font = font();
    title_font.setBold(true);
    p.setFont(title_font);
    p.setPen(QColor(36, 49, 63));
    const int title_h = fm.height() + 6;
    p.drawText(QRect(0, 2, width(), title_h), Qt::AlignCenter, title_);
    p.setFont(font());

    const int left = axis_labels_ ? fm.horizontalAdvance(QStringLiteral("00")) + 10 : 8;
    int caption_h = fm.height();
    // Rotated captions take up their text width as height, so the longest one sets the space
    // reserved below the plot.
    if (vertical_captions_)
        for (const Bar& b : bars_)
            caption_h = std::max(caption_h, fm.horizontalAdvance(b.caption));
    const QRect plot(left, title_h + 6, width() - left - 8, height() - title_h - 6 - caption_h - 8);
    if (plot.width() <= 0 || plot.height() <= 0)
        return;
    auto y_of = [&](double v) {
        // Values outside the axis are drawn at its edge. With a maximum of 4, a value of 3 reaches
        // three quarters of the plot height and a value of 6 stops at the top. axis_max_ has to be
        // positive for both the clamp and the division.
        const double clamped = std::clamp(v, 0.0, axis_max_);
        return plot.bottom() - clamped / axis_max_ * plot.height();
    };

    // Grid: one line per unit.
    const int steps = static_cast<int>(std::lround(axis_max_));
    for (int i = 0; i <= steps; ++i) {
        const double y = y_of(i);
        p.setPen(QPen(i == 0 ? QColor(120, 128, 138) : QColor(228, 232, 237), 1));
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        if (axis_labels_ && i > 0) {
            p.setPen(QColor(100, 108, 118));
            p.drawText(QRectF(0, y - fm.height() / 2.0, left - 6, fm.height()), Qt::AlignRight | Qt::AlignVCenter,
                       QString::number(i));
        }
    }

    const int n = static_cast<int>(bars_.size());
    const double slot = static_cast<double>(plot.width()) / n;
    for (int i = 0; i < n; ++i) {
        const Bar& b = bars_[i];
        // Margins of 0.18 on both sides and a width of 0.64 fill the slot exactly, which centres
        // the bar: a 50-pixel slot gives 9, 32 and 9.
        const double x = plot.left() + slot * i + slot * 0.18;
        const double w = slot * 0.64;
        const double top = y_of(b.value);
        const QRectF bar(x, top, w, plot.bottom() - top);
        p.setPen(QPen(b.colour.darker(135), 1));
        p.setBrush(b.colour);
        p.drawRect(bar);
        p.setPen(QColor(60, 66, 74));
        if (vertical_captions_) {
            p.save();
            // After the quarter turn the text runs upwards and x = 0 lies just below the plot. The
            // rectangle extends from there down by caption_h, and right alignment makes every
            // caption end at the axis. Without the save and restore, the turn would carry over to
            // the value mark and the following bars.
            p.translate(plot.left() + slot * (i + 0.5) + fm.ascent() / 2.0 - 1, plot.bottom() + 4);
            p.rotate(-90);
            p.drawText(QRectF(-caption_h, -fm.ascent(), caption_h, fm.height()), Qt::AlignRight | Qt::AlignVCenter,
                       b.caption);
            p.restore();
        } else {
            p.drawText(QRectF(plot.left() + slot * i, plot.bottom() + 3, slot, fm.height() + 2), Qt::AlignCenter,
                       b.caption);
        }
        if (value_marks_) {
            // Shows the stored value rounded to a whole number, not the clamped one, so a bar cut
            // off at the top of the axis still displays its real figure.
            const QString mark = QString::number(b.value, 'f', 0);
            const QRectF label(x + w / 2 - 14, top - fm.height() - 4, 28, fm.height() + 2);
            p.setPen(QColor(150, 150, 150));
            p.setBrush(QColor(255, 255, 225));
            p.drawRect(label);
            p.setPen(Qt::black);
            p.drawText(label, Qt::AlignCenter, mark);
        }
    }
}

}  // namespace assessment_ui
