#include "assessment/ui/switch_button.h"

#include <QPainter>

namespace assessment_ui {

SwitchButton::SwitchButton(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
    connect(this, &QAbstractButton::toggled, this,
            [this](bool on) { setText(on ? QStringLiteral("On") : QStringLiteral("Off")); });
    setText(QStringLiteral("Off"));
}

void SwitchButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal radius = r.height() / 2;
    const bool on = isChecked();
    p.setPen(QPen(on ? QColor(34, 139, 58) : QColor(150, 156, 164), 1));
    p.setBrush(on ? QColor(46, 170, 74) : QColor(196, 201, 207));
    p.drawRoundedRect(r, radius, radius);

    const qreal knob = r.height() - 6;
    const QRectF knob_rect(on ? r.right() - knob - 3 : r.left() + 3, r.top() + 3, knob, knob);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(knob_rect);

    QFont f = font();
    f.setBold(true);
    p.setFont(f);
    p.setPen(on ? Qt::white : QColor(60, 66, 74));
    const QRectF text_rect =
        on ? QRectF(r.left() + 8, r.top(), r.width() - knob - 14, r.height())
           : QRectF(knob_rect.right() + 4, r.top(), r.right() - knob_rect.right() - 10, r.height());
    p.drawText(text_rect, Qt::AlignCenter, text());
    if (hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(-0.5, -0.5, 0.5, 0.5), radius, radius);
    }
}

}  // namespace assessment_ui
