// A small bar chart with one colour per bar: the instantaneous posture code
// and risk, and the members' global risk.
#pragma once

#include <QColor>
#include <QString>
#include <QVector>
#include <QWidget>

namespace assessment_ui {

class BarChart : public QWidget {
    Q_OBJECT
public:
    struct Bar {
        QString caption;
        double value = 0;
        QColor colour;
    };

    BarChart(const QString& title, QVector<Bar> bars, double axis_max, bool axis_labels, bool value_marks,
             QWidget* parent = nullptr);

    void set_value(int bar, double value);
    void set_bar(int bar, double value, const QColor& colour);
    double value(int bar) const { return bars_[bar].value; }
    QColor colour(int bar) const { return bars_[bar].colour; }
    int bar_count() const { return static_cast<int>(bars_.size()); }
    QString title() const { return title_; }
    // Captions written upwards under their bars, for many narrow bars.
    void set_vertical_captions(bool on) { vertical_captions_ = on; }

    QSize sizeHint() const override { return {300, 220}; }
    QSize minimumSizeHint() const override { return {200, 150}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString title_;
    QVector<Bar> bars_;
    double axis_max_;
    bool axis_labels_, value_marks_;
    bool vertical_captions_ = false;
};

}  // namespace assessment_ui
