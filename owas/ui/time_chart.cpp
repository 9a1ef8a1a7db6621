/*
 * Draws one segment's digits against time as a single line. Both schedule_refresh and a resize
 * start a single-shot timer whose timeout runs refresh, which fits the time axis to the last
 * observation and then replaces the line's points. The unit in axis_ ties the parts together:
 * times are worked out in seconds and divided by it before they are plotted, and x_max multiplies
 * it back.
 */
#include "owas/ui/time_chart.h"

#include <QChart>
#include <QChartView>

#include "assessment/ui/panel_parts.h"

#include <QLineSeries>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace owas_ui {

// The view gets its chart at construction: setChart would leave the view's
// default chart to nobody, a leak.

TimeChart::TimeChart(const owas::ObservationCycle& cycle, owas::Segment segment, int y_max, const QString& series_name,
                     QWidget* parent)
    : QChartView(new QChart, parent), cycle_(cycle), segment_(segment) {
    QChart* chart = this->chart();
    chart->legend()->hide();
    chart->setMargins(QMargins(2, 2, 2, 2));
    chart->setBackgroundRoundness(0);
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setBackgroundVisible(false);

    line_ = new QLineSeries;
    line_->setName(series_name);
    line_->setObjectName(series_name);
    line_->setPen(QPen(QColor(220, 30, 30), 1.5));
    chart->addSeries(line_);

    x_axis_ = new QValueAxis;
    x_axis_->setLabelFormat(QStringLiteral("%.0f"));
    x_axis_->setTickType(QValueAxis::TicksDynamic);
    x_axis_->setTickAnchor(0);
    set_time_axis(owas::time_axis(0));
    y_axis_ = new QValueAxis;
    y_axis_->setRange(1, y_max);
    // One tick per digit: a y_max of 4 gives ticks at 1, 2, 3 and 4.
    y_axis_->setTickCount(y_max);
    y_axis_->setLabelFormat(QStringLiteral("%d"));
    for (QValueAxis* a : {x_axis_, y_axis_}) {
        QFont f = a->labelsFont();
        f.setPointSizeF(f.pointSizeF() * 0.85);
        a->setLabelsFont(f);
        a->setTitleFont(f);
    }
    // The chart must already hold both the series and the axes before attachAxis can link them.
    chart->addAxis(x_axis_, Qt::AlignBottom);
    chart->addAxis(y_axis_, Qt::AlignLeft);
    line_->attachAxis(x_axis_);
    line_->attachAxis(y_axis_);
    setRenderHint(QPainter::Antialiasing);
    setFrameShape(QFrame::NoFrame);
    assessment_ui::dark_chart(*this, {x_axis_, y_axis_});
    setMinimumHeight(120);

    throttle_.setSingleShot(true);
    throttle_.setInterval(kThrottleMs);
    connect(&throttle_, &QTimer::timeout, this, &TimeChart::refresh);
}

void TimeChart::set_time_axis(const owas::TimeAxis& a) {
    x_axis_->setRange(0, a.to);
    x_axis_->setTickInterval(a.step);
    x_axis_->setTitleText(QString::fromLatin1(a.unit.data(), static_cast<qsizetype>(a.unit.size())));
    axis_ = a;
}

void TimeChart::schedule_refresh() {
    // A running timer is left alone; restarting it on each call would put off the redraw for as
    // long as calls keep coming.
    if (!throttle_.isActive())
        throttle_.start();
}

double TimeChart::x_max() const { return x_axis_->max() * axis_.unit_seconds; }

void TimeChart::refresh() {
    // A direct call also serves any refresh still pending.
    throttle_.stop();
    const auto times = cycle_.chart_times();
    const auto& values = cycle_.series(segment_);
    // The shorter length keeps every index valid in both series.
    const std::size_t n = std::min(times.size(), values.size());

    const double last = n ? static_cast<double>(times[n - 1]) / 1000.0 : 0.0;
    // Whole round ticks keep the axis steady while the run grows.
    set_time_axis(owas::time_axis(last));
    const double unit = axis_.unit_seconds;
    const double to = axis_.to * unit;

    // At least one column, since the width divides the time range below.
    const int width = std::max(1, static_cast<int>(chart()->plotArea().width()));
    QList<QPointF> points;
    // Strokes need up to two points per column, so reducing a shorter series gains nothing: at
    // width 300, 600 observations are plotted singly and 601 go by columns.
    if (n <= static_cast<std::size_t>(2 * width)) {
        points.reserve(static_cast<qsizetype>(n));
        for (std::size_t i = 0; i < n; ++i)
            points.append({static_cast<double>(times[i]) / 1000.0 / unit, static_cast<double>(values.value(i))});
    } else {
        // One vertical stroke per pixel column from its min to its max.
        const auto columns = cycle_.chart_columns(segment_, 0.0, to, width);
        points.reserve(2 * width);
        for (int c = 0; c < width; ++c) {
            const auto& col = columns[static_cast<std::size_t>(c)];
            // A column without observations adds no point, so the line runs straight across the
            // gap.
            if (col.empty)
                continue;
            // The column's middle, in axis units: 600 s over 300 columns adds 1 s to the left
            // edge.
            const double x = (owas::column_edge(0.0, to, width, c) + (to / width) / 2) / unit;
            // After a point at 3, a column from 1 to 3 is drawn as 3, then 1.
            double a = col.min, b = col.max;
            // Start each stroke at the end nearer to the previous one, so
            // the strokes join without crossing the column.
            if (!points.isEmpty() && std::abs(points.back().y() - b) < std::abs(points.back().y() - a))
                std::swap(a, b);
            points.append({x, a});
            if (b != a)
                points.append({x, b});
        }
    }
    drawn_points_ = static_cast<int>(points.size());
    line_->replace(points);
}

void TimeChart::resizeEvent(QResizeEvent* event) {
    // The number of columns follows the plot width, so a new size needs new points.
    QChartView::resizeEvent(event);
    schedule_refresh();
}

}  // namespace owas_ui
