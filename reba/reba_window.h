// The REBA assessment window, a child window of the main window's scroll box:
// evaluates the tracked posture on its timer, writes the segment cells and
// charts the segment scores over the tracked time.
#pragma once

#include <QImage>
#include <QMdiSubWindow>

#include <array>
#include <map>

#include "reba/core/segment_scores.h"

class QCheckBox;
class QFrame;
class QLabel;
class QLineSeries;
class QPushButton;
class QSpinBox;
class QTimer;
class QValueAxis;

namespace tracker {
class Acquisition;
}

namespace assessment_ui {
class BarChart;
}

namespace reba_ui {
class ThresholdsPanel;
class Toolbar;
}  // namespace reba_ui

class Treba : public QMdiSubWindow {
    Q_OBJECT
public:
    // acquisition (the main window's pipeline) outlives the window.
    explicit Treba(const tracker::Acquisition& acquisition, QWidget* parent = nullptr);
    ~Treba() override;

    QTimer* evaluation_timer() const { return timer_; }
    // The camera thumbnails (stretched to 140 x 105).
    void set_camera_pictures(const QImage& rgb, const QImage& depth);

    // Left 3, top 3 pixels below the depth view.
    void place_below(const QWidget* depth_view);

    int tiempo_reba() const { return tiempo_reba_; }  // milliseconds of tracked time
    const reba::Thresholds& thresholds() const { return thresholds_; }
    const reba::Puntuaciones& puntuaciones() const { return puntuaciones_; }

    // The segment series, in the order the evaluation hands their scores.
    QLineSeries* series(reba::Segment segment) const { return series_[static_cast<std::size_t>(segment)]; }
    assessment_ui::BarChart* bar_chart() const { return bars_; }

    // The 20 bars: label, colour, and the segment that sets it (none: stays 0).
    struct BarSpec {
        const char* label;
        int r, g, b;
        int segment;  // a reba::Segment, or -1
    };
    static const std::array<BarSpec, 20> kBars;

public Q_SLOTS:
    void Timer1Timer();

Q_SIGNALS:
    // Each tick starts: the main window copies the colour and depth views'
    // pictures into the thumbnails.
    void evaluation_starting();
    // An evaluation placed the body planes; the plane boxes changed. The
    // tracker window's scene shows them.
    void planes_placed(const geometry::BodyPlanes& planes);
    void plane_visibility_changed(const geometry::PlaneVisibility& visibility);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    class Writer;

    void switch_changed(bool on);
    void clear_graphics();
    void SpinEdit1Change();
    void CheckBox1Click();
    void ButtonThresholdsClick();
    void read_thresholds();

    const tracker::Acquisition& acquisition_;
    QTimer* timer_ = nullptr;
    int tiempo_reba_ = 0;
    reba::Thresholds thresholds_;
    reba::Puntuaciones puntuaciones_;

    reba_ui::Toolbar* toolbar_ = nullptr;
    reba_ui::ThresholdsPanel* panel_ = nullptr;

    std::map<QString, QLabel*> cells_;
    std::array<QLineSeries*, reba::kSegmentCount> series_{};
    std::array<QValueAxis*, reba::kSegmentCount> x_axes_{};
    assessment_ui::BarChart* bars_ = nullptr;
};
