// The OWAS assessment window, a top-level window of its own: samples the
// tracked posture on its observation timer, shows the code, the risks, the
// percentages and the charts that the OWAS core computes, and prints the run.
#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "geometry/body_geometry.h"
#include "owas/core/observation_cycle.h"
#include "ui/frame_poll.h"

class QTimer;

namespace tracker {
class Acquisition;
enum class Tracking;
}  // namespace tracker

namespace owas_ui {
class PercentPanels;
class RiskColumn;
class SegmentPanels;
class ThresholdsPanel;
class Toolbar;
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
    void set_held_timers(std::vector<ui::HeldTimer> timers);

    // Puts the window's top 3 pixels below the depth view, kept inside the
    // screen's available area (and no larger than it).
    void place_below(const QWidget* depth_view);

    // The camera thumbnails (stretched to 140 x 105).
    void set_camera_pictures(const QImage& rgb, const QImage& depth);

    // Where owas.rav is read (and, when set, the report files are written); the
    // program's data folder holding owas.rav unless set.
    void set_application_folder(const QString& folder) { app_folder_ = folder; }
    QString application_folder() const;
    // Where "Print" writes the report: the application folder when one was
    // set, else the user's data folder (platform::user_data_dir).
    std::filesystem::path report_folder() const;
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

    owas::FrequencyUnit frequency_unit() const;
    void SpinEdit1Change();
    void CheckBox1Click();
    void Button2Click();
    void AdvSmoothSlider1StateChanged(bool on);
    void read_thresholds();

    owas::TickInput tick_input() const;
    static QString status_text(owas::TickKind kind, tracker::Tracking tracking);
    void show_counters();
    void show_trunk(const owas::ClassificationResult& r);
    void show_arms_legs(const owas::ClassificationResult& r);
    void show_figures();
    void show_reset_segments();
    void show_percent(const owas::PercentDisplay& d);
    void show_risk(const owas::RiskDisplay& d);
    // The percentages and risks of the whole history.
    void show_totals();

    struct SavedTimer {
        ui::HeldTimer timer;
        bool active = false;
    };
    std::vector<SavedTimer> stop_report_timers();
    static void restore_timers(const std::vector<SavedTimer>& saved);

    const tracker::Acquisition& acquisition_;
    std::vector<ui::HeldTimer> held_timers_;
    std::unique_ptr<owas::ObservationCycle> cycle_;
    owas::Thresholds thresholds_;
    QString app_folder_;
    std::function<bool(const std::string&)> opener_;

    QTimer* timer_ = nullptr;
    owas_ui::Toolbar* toolbar_ = nullptr;
    owas_ui::SegmentPanels* segments_ = nullptr;
    owas_ui::PercentPanels* percent_ = nullptr;
    owas_ui::RiskColumn* risk_ = nullptr;
    owas_ui::ThresholdsPanel* panel1_ = nullptr;
};
