// A segment's digits over the observation clock. The chart never holds the
// whole series: it asks the observation cycle for one min and max per pixel
// column of the visible range and draws those, so it stays responsive with
// millions of observations. Refreshes are throttled.
#pragma once

#include <QChartView>
#include <QTimer>

#include <initializer_list>

#include "owas/core/observation_cycle.h"
#include "owas/core/time_axis.h"

class QLineSeries;
class QValueAxis;

namespace owas_ui {

class TimeChart : public QChartView {
    Q_OBJECT
public:
    // Digits from 1 to y_max, drawn as `series_name`.
    TimeChart(const owas::ObservationCycle& cycle, owas::Segment segment, int y_max, const QString& series_name,
              QWidget* parent = nullptr);

    // Redraws within the throttle interval (at most a few times a second).
    void schedule_refresh();
    // Redraws now from the cycle's series.
    void refresh();

    QLineSeries* line() const { return line_; }
    int drawn_points() const { return drawn_points_; }
    double x_max() const;  // seconds
    const owas::TimeAxis& time_axis() const { return axis_; }

    static constexpr int kThrottleMs = 250;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    const owas::ObservationCycle& cycle_;
    owas::Segment segment_;
    QLineSeries* line_ = nullptr;
    QValueAxis* x_axis_ = nullptr;
    QValueAxis* y_axis_ = nullptr;
    QTimer throttle_;
    int drawn_points_ = 0;
    owas::TimeAxis axis_;

    void set_time_axis(const owas::TimeAxis& a);
};

}  // namespace owas_ui
