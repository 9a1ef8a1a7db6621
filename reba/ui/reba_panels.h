// The REBA window's panels: each builds its part of the layout and exposes
// the controls the window wires.
#pragma once

#include <QFrame>
#include <QString>
#include <QVector>
#include <QWidget>

#include <array>
#include <map>

#include "assessment/ui/bar_chart.h"
#include "reba/core/segment_scores.h"

class QCheckBox;
class QLabel;
class QLineSeries;
class QPushButton;
class QSpinBox;
class QValueAxis;

namespace assessment_ui {
class SwitchButton;
}

namespace reba_ui {

// The value cells by objectName; the evaluation writes them by that name.
using Cells = std::map<QString, QLabel*>;

// The top bar: the switch, the frequency, the buttons, the plane boxes and
// the camera thumbnails.
class Toolbar : public QFrame {
    Q_OBJECT
public:
    Toolbar();

    assessment_ui::SwitchButton* enable = nullptr;
    QSpinBox* frequency = nullptr;
    QPushButton* clear = nullptr;
    QPushButton* thresholds = nullptr;
    std::array<QCheckBox*, 4> plane_boxes{};
    QLabel* status = nullptr;  // why the last tick evaluated nothing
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
    Summary(Cells& cells, const QVector<assessment_ui::BarChart::Bar>& bars);

    assessment_ui::BarChart* bar_chart = nullptr;
};

// The thresholds panel, one spin box per threshold, defaults filled in.
class ThresholdsPanel : public QFrame {
    Q_OBJECT
public:
    ThresholdsPanel();

    std::array<QSpinBox*, reba::kThresholdSpecs.size()> edits{};
};

}  // namespace reba_ui
