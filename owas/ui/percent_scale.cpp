/*
 * Paints the coloured bands, outline, quarter ticks and marker of one percentage row, and asks for
 * a repaint only when a new marker position differs from the current one.
 */
#include "owas/ui/percent_scale.h"

#include <QPainter>

namespace owas_ui {

PercentScale::PercentScale(const owas::RowBands& bands, QWidget* parent) : QWidget(parent), bands_(bands) {
    setFixedSize(kScaleWidth, 18);
}

void PercentScale::set_marker_left(int panel_x) {
    if (panel_x == marker_left_)
        return;
    marker_left_ = panel_x;
    update();
}

void PercentScale::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int h = height();
    const int bar_top = 3, bar_height = h - 6;
    for (int i = 0; i < bands_.count; ++i) {
        const owas::Band& b = bands_.bands[static_cast<std::size_t>(i)];
        // Rounding both edges the same way leaves no gap: a band ending at 33 % and the next
        // starting there both get 115.5, rounded to 116.
        const int x0 = qRound(b.from * kScaleWidth / 100.0f);
        const int x1 = qRound(b.to * kScaleWidth / 100.0f);
        p.fillRect(x0, bar_top, x1 - x0, bar_height, QColor(b.colour.r, b.colour.g, b.colour.b));
    }
    p.setPen(QColor(160, 168, 178));
    p.drawRect(0, bar_top, kScaleWidth - 1, bar_height - 1);
    // Quarter ticks help read the marker.
    for (int q = 1; q < 4; ++q) {
        const int x = q * kScaleWidth / 4;
        p.drawLine(x, bar_top + bar_height - 4, x, bar_top + bar_height - 1);
    }
    // From panel to widget coordinates: 398 becomes 347, and the 3-pixel marker then ends exactly
    // at 350.
    const int x = marker_left_ - kScaleOrigin;
    p.fillRect(x, 0, kMarkerWidth, h, QColor(20, 28, 38));
}

}  // namespace owas_ui
