/*
 * Paints a checkable button as a pill with a knob; clicks, keys and the toggled signal come from
 * QAbstractButton, and painting only reads the current state.
 */
#include "ui/on_off_switch.h"

#include <QPainter>

namespace ui {

OnOffSwitch::OnOffSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

void OnOffSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in, so that the one-pixel outline is not cut off at the widget's edge.
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = track.height() / 2;
    const bool on = isChecked();
    p.setPen(QPen(QColor(30, 30, 30), 1));
    p.setBrush(on ? QColor(38, 160, 72) : QColor(110, 110, 110));
    p.drawRoundedRect(track, radius, radius);
    const qreal knob = track.height() - 4;
    // At 54 by 19 the track is 53 by 18 and the knob 14 wide: its left edge lies at 37.5 when on
    // and 2.5 when off, leaving 37 for the text.
    const QRectF knob_rect(on ? track.right() - knob - 2 : track.left() + 2, track.top() + 2, knob, knob);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(245, 245, 245));
    p.drawEllipse(knob_rect);
    QFont f = font();
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    const QRectF text = on ? QRectF(track.left(), track.top(), knob_rect.left() - track.left(), track.height())
                           : QRectF(knob_rect.right(), track.top(), track.right() - knob_rect.right(), track.height());
    p.drawText(text, Qt::AlignCenter, on ? QStringLiteral("On") : QStringLiteral("Off"));
    if (hasFocus()) {
        p.setPen(QPen(QColor(255, 255, 255, 120), 1, Qt::DotLine));
        // Without this the focus ring would be filled with the knob's colour and cover the text.
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(track.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    }
}

}  // namespace ui
