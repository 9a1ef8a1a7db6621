// A round dial with coloured sections, a needle, a dial text and the value as
// digits: the action-level gauge of the REBA window.
#pragma once

#include <QColor>
#include <QString>
#include <QVector>
#include <QWidget>

namespace assessment_ui {

class RoundGauge : public QWidget {
    Q_OBJECT
public:
    struct Section {
        double from, to;
        QColor colour;
    };

    RoundGauge(const QString& dial_text, double minimum, double maximum, int divisions, QVector<Section> sections,
               QWidget* parent = nullptr);

    void set_value(double value);
    double value() const { return value_; }
    double minimum() const { return minimum_; }
    double maximum() const { return maximum_; }
    int divisions() const { return divisions_; }
    QString dial_text() const { return dial_text_; }
    QString value_text() const;  // "00" format
    const QVector<Section>& sections() const { return sections_; }

    QSize sizeHint() const override { return {200, 200}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString dial_text_;
    double minimum_, maximum_;
    int divisions_;
    QVector<Section> sections_;
    double value_;
};

}  // namespace assessment_ui
