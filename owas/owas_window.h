// The OWAS assessment window, a top-level window of its own: samples the
// tracked posture on its observation timer, shows the code, the risks, the
// percentages and the charts that the OWAS core computes, and prints the run.
#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "geometry/body_geometry.h"
#include "owas/core/observation_cycle.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTimer;

namespace tracker {
class Acquisition;
}

namespace owas_ui {
class BarChart;
class DiodeNumber;
class PercentScale;
class SwitchButton;
class TimeChart;
}  // namespace owas_ui

class Towas : public QWidget {
    Q_OBJECT
public:
    // acquisition (the main window's pipeline) outlives the window. capacity
    // is the number of observations the history holds.
    explicit Towas(const tracker::Acquisition& acquisition, QWidget* parent = nullptr,
                   std::size_t capacity = owas::kHistoryCapacity);
    ~Towas() override;

    QTimer* observation_timer() const { return timer_; }
    // Other windows' periodic timers (the acquisition, the camera views) that
    // the huge-report question and the report hold, besides the window's own.
    void set_held_timers(std::vector<QTimer*> timers);

    // Puts the window's top 3 pixels below the depth view, kept inside the
    // screen's available area (and no larger than it).
    void place_below(const QWidget* depth_view);

    // The camera thumbnails (stretched to 140 x 105).
    void set_camera_pictures(const QImage& rgb, const QImage& depth);

    // Where owas.rav is read and the report files are written; the
    // application's folder unless set.
    void set_application_folder(const QString& folder) { app_folder_ = folder; }
    QString application_folder() const;
    // Opens the finished report; the desktop's default handler unless set.
    void set_opener(std::function<bool(const std::string&)> opener) { opener_ = std::move(opener); }

    const owas::ObservationCycle& cycle() const { return *cycle_; }

    // Redraws the three time charts now instead of at the next throttled refresh.
    void refresh_time_charts();

public Q_SLOTS:
    void Timer1Timer();
    void Button1Click();  // Reset
    void Button5Click();  // Print

Q_SIGNALS:
    // Each observation tick starts: the main window copies the colour and
    // depth views' pictures into the thumbnails.
    void observation_starting();
    // The report run starts and ends: the main window pauses and restores
    // every periodic timer around it (recuerda_estado, pon_estado).
    void report_starting();
    void report_finished();
    // An evaluation placed the body planes; the plane boxes changed. The
    // tracker window's scene shows them.
    void planes_placed(const geometry::BodyPlanes& planes);
    void plane_visibility_changed(const geometry::PlaneVisibility& visibility);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void build_ui();
    QWidget* build_toolbar();
    QWidget* build_segment_panels();
    QWidget* build_percent_panels();
    QWidget* build_risk_column();
    QWidget* build_thresholds_panel();

    owas::FrequencyUnit frequency_unit() const;
    void SpinEdit1Change();
    void CheckBox1Click();
    void Button2Click();
    void AdvSmoothSlider1StateChanged(bool on);
    void read_thresholds();

    owas::TickInput tick_input() const;
    static QString status_text(owas::TickKind kind);
    void show_counters();
    void show_trunk(const owas::ClassificationResult& r);
    void show_arms_legs(const owas::ClassificationResult& r);
    void show_figures();
    void show_reset_segments();
    void show_percent(const owas::PercentDisplay& d);
    void show_risk(const owas::RiskDisplay& d);

    struct SavedTimer {
        QPointer<QTimer> timer;
        bool active = false;
    };
    std::vector<SavedTimer> stop_report_timers();
    static void restore_timers(const std::vector<SavedTimer>& saved);

    const tracker::Acquisition& acquisition_;
    std::vector<QPointer<QTimer>> held_timers_;
    std::unique_ptr<owas::ObservationCycle> cycle_;
    owas::Thresholds thresholds_;
    QString app_folder_;
    std::function<bool(const std::string&)> opener_;

    QTimer* timer_ = nullptr;

    // Toolbar.
    owas_ui::SwitchButton* switch_ = nullptr;
    QSpinBox* frequency_ = nullptr;
    QComboBox* unit_ = nullptr;
    QPushButton* thresholds_button_ = nullptr;
    QCheckBox* use_inferred_ = nullptr;
    QCheckBox* pdf_ = nullptr;
    QCheckBox* txt_ = nullptr;
    QLabel* observations_ = nullptr;
    QLabel* inferred_ = nullptr;
    QLabel* not_tracked_ = nullptr;
    QLabel* status_ = nullptr;  // why the last tick stored nothing
    QLabel* rgb_thumbnail_ = nullptr;
    QLabel* depth_thumbnail_ = nullptr;

    // Thresholds panel.
    QFrame* panel1_ = nullptr;
    std::array<QSpinBox*, 5> threshold_edits_{};

    // Segment panels.
    QLabel* trunk_digit_ = nullptr;
    QLabel* trunk_text_ = nullptr;
    QLabel* lateralization_ = nullptr;
    QLabel* torsion_ = nullptr;
    QLabel* flexion_ = nullptr;
    QLabel* arms_digit_ = nullptr;
    QLabel* right_arm_ = nullptr;
    QLabel* left_arm_ = nullptr;
    QLabel* legs_digit_ = nullptr;
    QLabel* legs_text_ = nullptr;
    QLabel* unilateral_ = nullptr;
    QStackedWidget* trunk_pictures_ = nullptr;
    QStackedWidget* arms_pictures_ = nullptr;
    QStackedWidget* legs_pictures_ = nullptr;
    owas_ui::TimeChart* trunk_chart_ = nullptr;
    owas_ui::TimeChart* arms_chart_ = nullptr;
    owas_ui::TimeChart* legs_chart_ = nullptr;

    // Load and planes.
    QButtonGroup* load_ = nullptr;
    std::array<QCheckBox*, 4> plane_boxes_{};

    // Percent panels.
    std::array<QLabel*, owas::kPositions> percent_labels_{};
    std::array<owas_ui::PercentScale*, owas::kPositions> percent_scales_{};
    QLabel* trunk_risk_ = nullptr;
    QLabel* arms_risk_ = nullptr;
    QLabel* legs_risk_ = nullptr;
    owas_ui::BarChart* members_chart_ = nullptr;
    owas_ui::BarChart* instant_chart_ = nullptr;

    // Code and risk panels.
    std::array<QLabel*, 4> code_{};
    owas_ui::DiodeNumber* instant_diode_ = nullptr;
    QLabel* instant_text_ = nullptr;
    owas_ui::DiodeNumber* global_diode_ = nullptr;
    QLabel* global_text_ = nullptr;
    std::array<QLabel*, 4> risk_counts_{};
    std::array<QLabel*, 4> risk_percents_{};
};
