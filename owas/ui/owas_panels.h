// The OWAS window's panels: each builds its part of the layout and exposes
// the controls the window wires and writes.
#pragma once

#include <QFrame>
#include <QWidget>

#include <array>

#include "owas/core/categories.h"
#include "owas/core/classification.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QSpinBox;
class QStackedWidget;

namespace owas {
class ObservationCycle;
}

namespace assessment_ui {
class BarChart;
class DiodeNumber;
class SwitchButton;
}  // namespace assessment_ui

namespace owas_ui {

using assessment_ui::BarChart;
using assessment_ui::DiodeNumber;
using assessment_ui::SwitchButton;

class PercentScale;
class TimeChart;

// The top bar: the switch and the frequency, the observation options, the
// buttons and the report formats, the counters and the camera thumbnails.
class Toolbar : public QFrame {
    Q_OBJECT
public:
    Toolbar();

    SwitchButton* enable = nullptr;
    QSpinBox* frequency = nullptr;
    QComboBox* unit = nullptr;
    QCheckBox* use_inferred = nullptr;
    QPushButton* reset = nullptr;
    QPushButton* thresholds = nullptr;
    QPushButton* print = nullptr;
    QCheckBox* pdf = nullptr;
    QCheckBox* txt = nullptr;
    QCheckBox* summary = nullptr;  // "Summarise observations"
    QLabel* observations = nullptr;
    QLabel* inferred = nullptr;
    QLabel* not_tracked = nullptr;
    QLabel* status = nullptr;  // why the last tick stored nothing
    QLabel* rgb_thumbnail = nullptr;
    QLabel* depth_thumbnail = nullptr;

private:
    void add_report_controls(QHBoxLayout* row);
    void add_counters(QHBoxLayout* row);
};

// The trunk, arms and legs panels: picture, texts and time chart each.
class SegmentPanels : public QWidget {
    Q_OBJECT
public:
    // The time charts draw the cycle's history; it outlives the panels.
    explicit SegmentPanels(const owas::ObservationCycle& cycle);

    QLabel* trunk_digit = nullptr;
    QLabel* trunk_text = nullptr;
    QLabel* lateralization = nullptr;
    QLabel* torsion = nullptr;
    QLabel* flexion = nullptr;
    QLabel* arms_digit = nullptr;
    QLabel* right_arm = nullptr;
    QLabel* left_arm = nullptr;
    QLabel* legs_digit = nullptr;
    QLabel* legs_text = nullptr;
    QLabel* unilateral = nullptr;
    QStackedWidget* trunk_pictures = nullptr;
    QStackedWidget* arms_pictures = nullptr;
    QStackedWidget* legs_pictures = nullptr;
    TimeChart* trunk_chart = nullptr;
    TimeChart* arms_chart = nullptr;
    TimeChart* legs_chart = nullptr;

    std::array<TimeChart*, 3> charts() const { return {trunk_chart, arms_chart, legs_chart}; }
};

// The middle column: the percent of time in each position per segment, the
// members' global risk and the instantaneous code chart.
class PercentPanels : public QWidget {
    Q_OBJECT
public:
    PercentPanels();

    std::array<QLabel*, owas::kPositions> labels{};
    std::array<PercentScale*, owas::kPositions> scales{};
    QLabel* trunk_risk = nullptr;
    QLabel* arms_risk = nullptr;
    QLabel* legs_risk = nullptr;
    BarChart* members_chart = nullptr;
    BarChart* instant_chart = nullptr;
};

// The right column: the code, the instantaneous and global risk, the
// category legend, the load and the plane boxes.
class RiskColumn : public QWidget {
    Q_OBJECT
public:
    RiskColumn();

    std::array<QLabel*, 4> code{};
    DiodeNumber* instant_diode = nullptr;
    QLabel* instant_text = nullptr;
    DiodeNumber* global_diode = nullptr;
    QLabel* global_text = nullptr;
    std::array<QLabel*, 4> risk_counts{};
    std::array<QLabel*, 4> risk_percents{};
    QButtonGroup* load = nullptr;  // ids 0..2
    std::array<QCheckBox*, 4> plane_boxes{};
};

// The thresholds panel, one spin box per threshold, defaults filled in.
class ThresholdsPanel : public QFrame {
    Q_OBJECT
public:
    ThresholdsPanel();

    std::array<QSpinBox*, owas::kThresholdSpecs.size()> edits{};  // by owas::kThresholdSpecs
};

}  // namespace owas_ui
