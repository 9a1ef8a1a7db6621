// A number shown in the seven-segment look of a light-emitting-diode display;
// the text it shows stays readable for the report and tests.
#pragma once

#include <QLCDNumber>

namespace assessment_ui {

class DiodeNumber : public QLCDNumber {
    Q_OBJECT
public:
    explicit DiodeNumber(int digits, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return text_; }

private:
    QString text_;
};

}  // namespace assessment_ui
