/*
 * Draws the splash picture in code, so no image file is needed, and shows it with one status line.
 * The picture is painted once, during construction; later text changes go through the splash
 * screen's own message. The screen does not time itself out until close_at_timeout() starts the
 * timer.
 */
#include "app/splash.h"

#include <QPainter>
#include <QPainterPath>

namespace app {

namespace {

// Our own picture: a worker bending at the trunk, watched by a sensor.
QPixmap splash_picture() {
    QPixmap pixmap(480, 300);
    pixmap.fill(QColor(92, 92, 92));
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);

    p.fillRect(QRect(0, 0, 480, 6), QColor(184, 20, 49));

    // Sensor bar on the left.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 30, 30));
    p.drawRoundedRect(QRectF(28, 120, 70, 18), 6, 6);
    p.setBrush(QColor(184, 20, 49));
    p.drawEllipse(QPointF(48, 129), 4, 4);
    p.drawEllipse(QPointF(78, 129), 4, 4);

    // Field of view.
    p.setBrush(QColor(255, 255, 255, 28));
    // The apex sits at the middle of the sensor bar's right edge: x 28 + 70 = 98, y 120 + 18 / 2 =
    // 129. Moving the bar means moving this point too.
    QPainterPath cone;
    cone.moveTo(98, 129);
    cone.lineTo(300, 40);
    cone.lineTo(300, 230);
    cone.closeSubpath();
    p.drawPath(cone);

    // Stick figure: joints as dots, bones as lines.
    const QPointF head(250, 78), neck(250, 100), hip(262, 160), knee_l(248, 200), knee_r(276, 200), foot_l(244, 238),
        foot_r(282, 238), elbow(228, 126), hand(214, 150);
    p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
    // Bones go first so that the joint dots drawn afterwards cover the line ends.
    for (const auto& [a, b] :
         {std::pair{neck, hip}, std::pair{hip, knee_l}, std::pair{hip, knee_r}, std::pair{knee_l, foot_l},
          std::pair{knee_r, foot_r}, std::pair{neck, elbow}, std::pair{elbow, hand}})
        p.drawLine(a, b);
    p.setBrush(Qt::white);
    // The 4 pixel pen is still set and adds half its width, so the head's radius comes to 13.
    p.drawEllipse(head, 11, 11);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 200, 0));
    for (const QPointF& joint : {neck, hip, knee_l, knee_r, elbow, hand})
        p.drawEllipse(joint, 4, 4);
    p.fillRect(QRect(200, 240, 120, 3), QColor(200, 200, 200));

    // Texts.
    p.setPen(Qt::white);
    QFont title = p.font();
    title.setPointSize(20);
    title.setBold(true);
    p.setFont(title);
    p.drawText(QRect(312, 56, 160, 84), Qt::AlignLeft | Qt::TextWordWrap, QStringLiteral("Posturion NUI"));
    // The copy inherits the title's bold, which therefore has to be switched off.
    QFont small = p.font();
    small.setPointSize(9);
    small.setBold(false);
    p.setFont(small);
    // POSTURION_VERSION has to be a string literal, as QStringLiteral accepts nothing else.
    p.drawText(QRect(314, 142, 150, 20), Qt::AlignLeft, QStringLiteral(POSTURION_VERSION));
    p.drawText(QRect(16, 252, 448, 20), Qt::AlignLeft,
               QStringLiteral("Posture assessment with depth sensors, by the Posturion NUI team"));
    return pixmap;
}

}  // namespace

Splash::Splash() : QSplashScreen(splash_picture()) {
    setObjectName(QStringLiteral("splash"));
    timeout_.setSingleShot(true);
    timeout_.setInterval(kTimeoutMs);
    connect(&timeout_, &QTimer::timeout, this, &QWidget::close);
}

void Splash::set_first_item(const QString& text) {
    first_item_ = text;
    showMessage(text, Qt::AlignLeft | Qt::AlignBottom, Qt::white);
    // Shown during a detection that blocks the event loop, so paint now.
    if (isVisible())
        repaint();
}

// Calling it again before the timeout restarts the full wait.
void Splash::close_at_timeout() { timeout_.start(); }

}  // namespace app
