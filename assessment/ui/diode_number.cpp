#include "assessment/ui/diode_number.h"

namespace assessment_ui {

DiodeNumber::DiodeNumber(int digits, QWidget* parent) : QLCDNumber(digits, parent) {
    setSegmentStyle(QLCDNumber::Flat);
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(24, 30, 38));
    p.setColor(QPalette::WindowText, QColor(80, 255, 120));
    p.setColor(QPalette::Light, QColor(80, 255, 120));
    p.setColor(QPalette::Dark, QColor(40, 110, 60));
    setPalette(p);
    setText(QStringLiteral("0"));
}

void DiodeNumber::setText(const QString& text) {
    text_ = text;
    display(text);
}

}  // namespace assessment_ui
