// The REBA window's panels: each builds its part of the layout and exposes
// the controls the window wires.
#pragma once

#include <QFrame>
#include <QString>
#include <QVector>
#include <QWidget>

#include <array>
#include <map>

#include "owas/ui/bar_chart.h"
#include "reba/core/segment_scores.h"

class QCheckBox;
class QLabel;
class QLineSeries;
class QPushButton;
class QSpinBox;
class QValueAxis;

namespace owas_ui {
class SwitchButton;
}

namespace reba_ui {

class RoundGauge;

// The value cells by objectName; the evaluation writes them by that name.
using Cells = std::map<QString, QLabel*>;

// The top bar: the switch, the frequency, the buttons, the plane boxes and
// the camera thumbnails.
class Toolbar : public QFrame {
    Q_OBJECT
public:
    Toolbar();

    owas_ui::SwitchButton* enable = nullptr;
    QSpinBox* frequency = nullptr;
    QPushButton* clear = nullptr;
    QPushButton* thresholds = nullptr;
    std::array<QCheckBox*, 4> plane_boxes{};
    // The task's scores of the published method, each 0..3.
    QSpinBox* load = nullptr;
    QSpinBox* coupling = nullptr;
    QSpinBox* activity = nullptr;
    QLabel* rgb_thumbnail = nullptr;
    QLabel* depth_thumbnail = nullptr;
};

// The six segment panels, each its cells above its chart.
class SegmentPanels : public QWidget {
    Q_OBJECT
public:
    explicit SegmentPanels(Cells& cells);

    std::array<QLineSeries*, reba::kSegmentCount> series{};
    std::array<QValueAxis*, reba::kSegmentCount> x_axes{};

private:
    QLabel* cell(const QString& name);
    Cells& cells_;
};

// The right column: the instantaneous bars, the continuous chart, the
// action-level gauge and the punctuations table.
class Summary : public QWidget {
    Q_OBJECT
public:
    Summary(Cells& cells, const QVector<owas_ui::BarChart::Bar>& bars);

    owas_ui::BarChart* bar_chart = nullptr;
    // The continuous chart's left, right and overall REBA lines and its axes.
    QVector<QLineSeries*> continuous;
    QValueAxis* continuous_x = nullptr;
    QValueAxis* continuous_y = nullptr;
    RoundGauge* gauge = nullptr;
    QLabel* risk = nullptr;
};

// The thresholds panel, one spin box per threshold, defaults filled in.
class ThresholdsPanel : public QFrame {
    Q_OBJECT
public:
    ThresholdsPanel();

    std::array<QSpinBox*, reba::kThresholdSpecs.size()> edits{};
};

}  // namespace reba_ui
