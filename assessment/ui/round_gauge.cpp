#include "assessment/ui/round_gauge.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace assessment_ui {
namespace {

// The dial sweeps 270 degrees, from the lower left round to the lower right.
constexpr double kStart = 225, kSweep = 270;

}  // namespace

RoundGauge::RoundGauge(const QString& dial_text, double minimum, double maximum, int divisions,
                       QVector<Section> sections, QWidget* parent)
    : QWidget(parent), dial_text_(dial_text), minimum_(minimum), maximum_(maximum), divisions_(divisions),
      sections_(std::move(sections)), value_(minimum) {
    setMinimumSize(150, 150);
}

void RoundGauge::set_value(double value) {
    value_ = std::clamp(value, minimum_, maximum_);
    update();
}

QString RoundGauge::value_text() const {
    return QStringLiteral("%1").arg(std::lround(value_), 2, 10, QLatin1Char('0'));
}

void RoundGauge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width(), height()) - 8;
    const QRectF dial((width() - side) / 2, (height() - side) / 2, side, side);
    const QPointF centre = dial.center();
    const double radius = side / 2;
    auto angle_of = [&](double v) { return kStart - (v - minimum_) / (maximum_ - minimum_) * kSweep; };

    p.setPen(QPen(QColor(70, 78, 88), 2));
    p.setBrush(QColor(250, 250, 250));
    p.drawEllipse(dial);

    // Sections as a band inside the rim.
    const double band = radius * 0.16;
    const QRectF arc = dial.adjusted(band, band, -band, -band);
    for (const Section& s : sections_) {
        QPen pen(s.colour, band);
        pen.setCapStyle(Qt::FlatCap);
        p.setPen(pen);
        const double a0 = angle_of(s.from), a1 = angle_of(s.to);
        p.drawArc(arc, static_cast<int>(a0 * 16), static_cast<int>((a1 - a0) * 16));
    }

    // Ticks and their numbers.
    p.setPen(QPen(QColor(40, 40, 40), 1.5));
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    p.setFont(small);
    for (int i = 0; i <= divisions_; ++i) {
        const double v = minimum_ + (maximum_ - minimum_) * i / divisions_;
        const double a = angle_of(v) * std::numbers::pi / 180;
        const QPointF dir(std::cos(a), -std::sin(a));
        p.drawLine(centre + dir * (radius - band * 0.5), centre + dir * (radius - band * 1.6));
        const QPointF at = centre + dir * (radius - band * 2.5);
        p.drawText(QRectF(at.x() - 14, at.y() - 8, 28, 16), Qt::AlignCenter, QString::number(std::lround(v)));
    }

    // Dial text and value.
    QFont bold = font();
    bold.setBold(true);
    QFont caption = bold;
    caption.setPointSizeF(bold.pointSizeF() * 0.8);
    p.setFont(caption);
    p.setPen(QColor(36, 49, 63));
    p.drawText(QRectF(centre.x() - radius * 0.55, centre.y() + radius * 0.14, radius * 1.1, radius * 0.22),
               Qt::AlignCenter, dial_text_);
    QFont digits = bold;
    digits.setPointSizeF(bold.pointSizeF() * 1.5);
    p.setFont(digits);
    p.drawText(QRectF(dial.left(), centre.y() + radius * 0.36, dial.width(), radius * 0.36), Qt::AlignCenter,
               value_text());

    // Needle.
    const double a = angle_of(value_) * std::numbers::pi / 180;
    const QPointF tip = centre + QPointF(std::cos(a), -std::sin(a)) * (radius - band * 1.8);
    p.setPen(QPen(QColor(200, 20, 20), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(centre, tip);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 60, 60));
    p.drawEllipse(centre, 6, 6);
}

}  // namespace assessment_ui
