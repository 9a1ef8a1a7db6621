/*
 * Runs the skeleton tracker window around a tracker core that belongs to the acquisition pipeline.
 * The acquisition timer drives one path: a tick of the pipeline, then its status, table and sensor
 * copied to the widgets, then a sleep until a sensor signals. Drawing is a second path: before a
 * repaint the viewer's scene calls before_render, which refreshes the skeletons and copies them
 * into the scene. The core's options are the shared state, written by the control handlers here
 * and read by both paths. Showing the window starts both paths, while closing it stops only the
 * drawing and the frame-rate count.
 */
#include "tracker/skeleton_tracker.h"

#include "platform/clock.h"
#include "platform/event.h"
#include "sensors/sensor_table.h"
#include "tracker/core/fusion.h"
#include "tracker/scene/scene_viewer.h"
#include "tracker/settings_panels.h"
#include "tracker/tracker_panels.h"
#include "tracker/tracker_widgets.h"
#include "ui/on_off_switch.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace {

using tracker_widgets::kButtonFace;
using tracker_widgets::kRed;
using tracker_widgets::set_colours;

const QColor kBackground(92, 92, 92);
const QColor kLime(0, 255, 0);

constexpr int kClientWidth = 828;
constexpr int kClientHeight = 530;

QColor qcolor(const platform::Rgb8& c) { return {c.r, c.g, c.b}; }

// The joints a seated skeleton has: those of its bones.
bool in_seated_skeleton(int joint) {
    // Deriving the joints from the bones keeps this in step with kSeatedBones; a joint at either
    // end of a bone counts.
    return std::any_of(tracker::kSeatedBones.begin(), tracker::kSeatedBones.end(),
                       [joint](const tracker::Bone& b) { return b.parent == joint || b.child == joint; });
}

}  // namespace

Tskeleton_tracker::Tskeleton_tracker(tracker::Acquisition& acquisition, QWidget* parent, const QString& app_folder)
    : QMdiSubWindow(parent), acquisition_(acquisition),
      acquisition_timer_(new ui::FramePoll(QStringLiteral("Timer1"), 1, this)), fps_timer_(new QTimer(this)),
      fusion_timer_(new QTimer(this)), app_folder_(app_folder) {
    setObjectName(QStringLiteral("Tskeleton_tracker"));
    setWindowTitle(QStringLiteral("Skeleton Tracker"));
    setWindowFlags(Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    connect(acquisition_timer_, &ui::FramePoll::timeout, this, &Tskeleton_tracker::Timer1Timer);
    fps_timer_->setObjectName(QStringLiteral("Timer2"));
    fps_timer_->setInterval(1000);
    connect(fps_timer_, &QTimer::timeout, this, &Tskeleton_tracker::fps_tick);
    fusion_timer_->setObjectName(QStringLiteral("Timer3"));
    fusion_timer_->setInterval(tracker::kFusionPeriodMs);
    connect(fusion_timer_, &QTimer::timeout, this, &Tskeleton_tracker::fusion_tick);

    content_ = new QWidget;
    content_->setObjectName(QStringLiteral("tracker_content"));
    QFont font(QStringLiteral("Arial Narrow"));
    font.setPointSize(9);
    content_->setFont(font);
    QPalette p = content_->palette();
    p.setColor(QPalette::Window, kBackground);
    p.setColor(QPalette::WindowText, Qt::white);
    p.setColor(QPalette::Base, QColor(60, 60, 60));
    p.setColor(QPalette::AlternateBase, QColor(66, 66, 66));
    p.setColor(QPalette::Text, Qt::white);
    p.setColor(QPalette::Button, QColor(78, 78, 78));
    p.setColor(QPalette::ButtonText, Qt::white);
    p.setColor(QPalette::Highlight, QColor(38, 120, 200));
    // These come after the general colours, since setColor without a group writes the disabled
    // group too and would overwrite them.
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(150, 150, 150));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(150, 150, 150));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(150, 150, 150));
    content_->setPalette(p);
    content_->setAutoFillBackground(true);
    content_->setMinimumSize(522, 512);

    auto* layout = new QVBoxLayout(content_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* top_bar = new tracker_panels::TopBar;
    top_bar_ = top_bar;
    view_switch_ = top_bar->view_switch;
    fps_label_ = top_bar->fps;
    loading_ = top_bar->loading;
    settings_button_ = top_bar->settings;
    connect(view_switch_, &QAbstractButton::toggled, this, &Tskeleton_tracker::set_view_on);
    // The panel is placed while still hidden, so it does not appear at an old position first, and
    // raised so that it covers its siblings. The lambda needs settings_, so build_settings must
    // have run before the button is used.
    connect(settings_button_, &QToolButton::toggled, this, [this](bool shown) {
        if (shown)
            place_settings();
        settings_->setVisible(shown);
        if (shown)
            settings_->raise();
    });
    layout->addWidget(top_bar);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(4, 4, 4, 4);
    body->setSpacing(4);
    auto* joints = new tracker_panels::JointPanel(core().table_model, core().options.show_values, core().status.text);
    coordinates_ = joints->coordinates;
    status_label_ = joints->status;
    table_notice_ = joints->notice;
    // The joint panel was built from this revision, so push_table has nothing to do until the
    // table changes.
    shown_table_revision_ = core().table_model.revision;
    connect(joints->show_values, &QCheckBox::toggled, this, [this](bool on) { core().options.show_values = on; });
    body->addWidget(joints);

    auto* view = new tracker_panels::ViewPanel(core().options.real_time);
    viewer_ = view->viewer;
    real_time_ = view->real_time;
    floor_ = view->floor;
    warnings_ = view->warnings;
    hand_indicator_ = view->hand_indicator;
    connect(real_time_, &QCheckBox::toggled, this, &Tskeleton_tracker::real_time_changed);
    // Changing the scene does not draw it, so the repaint is asked for here.
    connect(floor_, &QCheckBox::toggled, this, [this](bool on) {
        scene_.set_floor_visible(on);
        viewer_->request_repaint();
    });
    body->addWidget(view, 1);
    layout->addLayout(body, 1);

    build_settings();
    // Installed after build_settings because the filter reads settings_ on a resize.
    content_->installEventFilter(this);
    setWidget(content_);

    // The hooks are set before the viewer gets the scene, so its first drawing already goes
    // through before_render.
    scene_.scene().set_hooks(this);
    viewer_->set_scene(&scene_.scene());
    core().set_hooks(this);
    // Focus moves only on the change from inactive to active; other state changes of an active
    // window leave it where the user put it.
    connect(this, &QMdiSubWindow::windowStateChanged, this, [this](Qt::WindowStates was, Qt::WindowStates now) {
        if (now.testFlag(Qt::WindowActive) && !was.testFlag(Qt::WindowActive))
            viewer_->setFocus();
    });

    resize(kClientWidth + 100, kClientHeight + 100);  // made exact on the first show

    // Gives the core the same default smoothing that SmoothingSection shows.
    core().lee_suavizado(tracker::SmoothingEdits{});
    // Comes last because it writes into the controls, which must exist by then.
    load_configuration(default_configuration());
}

Tskeleton_tracker::~Tskeleton_tracker() {
    // The pipeline outlives this window, so the core must not keep a pointer to it.
    core().set_hooks(nullptr);
    // The view must not draw the scene while it goes.
    viewer_->stop_cadencer();
    viewer_->setEnabled(false);
    // scene_ is a member and goes right after this body, while the viewer, a child widget, is
    // deleted later by the base class; it must not hold the scene's address in between.
    viewer_->set_scene(nullptr);
}

// Sets the panel's right edge at the button's left edge, below the top bar. A button at x 700
// gives 700 - 557 = 143; one at x 300 would give a negative position, so the panel stays at 0.
void Tskeleton_tracker::place_settings() {
    const QPoint button = settings_button_->mapTo(content_, QPoint(0, 0));
    settings_->move(std::max(0, button.x() - tracker_panels::SettingsPanel::kWidth), top_bar_->height());
}

bool Tskeleton_tracker::eventFilter(QObject* watched, QEvent* event) {
    // A hidden panel needs no move, as the settings button places it before showing it. The event
    // is passed on in either case.
    if (watched == content_ && event->type() == QEvent::Resize && settings_->isVisible())
        QTimer::singleShot(0, this, &Tskeleton_tracker::place_settings);  // after the top bar's layout
    return QMdiSubWindow::eventFilter(watched, event);
}

// The assessments place the planes several times a second, mostly hidden:
// only a change that shows is drawn.
void Tskeleton_tracker::place_planes(const geometry::BodyPlanes& planes) {
    if (scene_.place_planes(planes))
        viewer_->request_repaint();
}

void Tskeleton_tracker::set_plane_visibility(const geometry::PlaneVisibility& visibility) {
    if (scene_.set_plane_visibility(visibility))
        viewer_->request_repaint();
}

// The signals of both boxes are blocked so that copying the core's state into them does not count
// as a change by the user. The blockers release them on return.
void Tskeleton_tracker::show_mirrored_options() {
    const QSignalBlocker block_seated(seated_);
    const QSignalBlocker block_all(all_skeletons_);
    seated_->setChecked(core().options.seated);
    all_skeletons_->setChecked(core().options.all_skeletons);
    mixed_->setEnabled(core().options.all_skeletons);
    // With the handlers blocked, nothing else here would bring the fusion timer in line with the
    // options.
    update_fusion_timer();
}

// New joints are drawn at the next cadence step; without them a step draws nothing.
void Tskeleton_tracker::joints_loaded() { viewer_->request_repaint(); }

void Tskeleton_tracker::before_render(scene::Scene&) {
    // The refresh must precede the copy, or the scene would show the skeletons of the previous
    // drawing.
    core().refresca_skeletons(acquisition_.table(), platform::Clock::instance().now_datetime());
    scene_.copy_skeletons(core());
}

// The tick comes first so that the widgets get its results, and the sleep last so that the events
// are picked from the sensor table as the tick left it.
void Tskeleton_tracker::Timer1Timer() {
    acquisition_.tick();
    push_status();
    push_table();
    push_sensor();
    sleep_until_next_frame();
}

void Tskeleton_tracker::sleep_until_next_frame() {
    const sensors::SensorTable& table = acquisition_.table();
    std::vector<platform::EventHandle> events;
    // A slot without a device has no skeleton event to wait for, so it is left out; the same test
    // guards the other sensors below.
    if (table.principal.device)
        events.push_back(table.principal.FSkeletonEvent);
    // The other sensors are watched only with "All Skeletons" on; otherwise their frames do not
    // wake the timer.
    if (core().options.all_skeletons)
        for (const sensors::Tdispositivo& slot : table.dispositivos)
            if (slot.device)
                events.push_back(slot.FSkeletonEvent);
    // A tick past the stale limit drops the skeleton of a sensor that fell silent.
    acquisition_timer_->sleep_until(events, static_cast<int>(tracker::kSkeletonFrameStaleMs) + 1);
}

// Runs on every tick, so it compares with the status last shown and touches only the widgets that
// differ.
void Tskeleton_tracker::push_status() {
    const tracker::TrackingStatus& s = core().status;
    if (s.text != shown_status_.text)
        status_label_->setText(QString::fromStdString(s.text));
    if (s.colour != shown_status_.colour) {
        switch (s.colour) {
        case tracker::StatusColour::ButtonFace: set_colours(status_label_, kButtonFace, Qt::black); break;
        case tracker::StatusColour::Red: set_colours(status_label_, kRed, Qt::black); break;
        case tracker::StatusColour::Lime: set_colours(status_label_, kLime, Qt::black); break;
        }
    }
    // The order must match warnings_: bottom, top, left, right.
    const std::array<bool, 4> clipped = {s.clipped_bottom, s.clipped_top, s.clipped_left, s.clipped_right};
    // isHidden reads the label's own flag, whereas isVisible would also be false while the window
    // is closed. Hidden and clipped being equal means the label is in the wrong state: hidden but
    // needed, or shown without cause.
    for (std::size_t w = 0; w < warnings_.size(); ++w)
        if (warnings_[w]->isHidden() == clipped[w])
            warnings_[w]->setVisible(clipped[w]);
    // Stored after the comparisons above, which need the previous status.
    shown_status_ = s;
    update_table_notice();
}

void Tskeleton_tracker::update_table_notice() {
    if (table_notice_->isHidden() == core().options.all_skeletons)
        table_notice_->setVisible(core().options.all_skeletons);
}

void Tskeleton_tracker::push_table() {
    const tracker::CoordinatesTable& model = core().table_model;
    // The revision tells whether the table changed, so most of the cell work is skipped on a tick
    // without new values.
    if (model.revision == shown_table_revision_)
        return;
    shown_table_revision_ = model.revision;
    const bool seated = core().options.seated;
    for (int j = 0; j < tracker::kJointCount; ++j) {
        const auto& row = model.rows[static_cast<std::size_t>(j)];
        const QColor colour = qcolor(row.colour);
        // A seated skeleton has no lower body: its untracked joints hold no
        // position to show (the texts stay for the assessments to read).
        const bool no_position =
            seated && !in_seated_skeleton(j) && row.colour == tracker::colores_tabla(tracker::JointState::NotTracked);
        for (int c = 0; c < 3; ++c) {
            // Column 0 is left alone; the three coordinates go in columns 1 to 3.
            QTableWidgetItem* cell = coordinates_->item(j, c + 1);
            const QString text =
                no_position ? QStringLiteral("-") : QString::fromStdString(row.cells[static_cast<std::size_t>(c)]);
            if (cell->text() != text)
                cell->setText(text);
            if (cell->foreground().color() != colour)
                cell->setForeground(colour);
        }
    }
}

// Called by the switch and by showEvent. In the second case the switch may disagree with on, and
// it is set with its signals blocked so that this method is not entered again.
void Tskeleton_tracker::set_view_on(bool on) {
    if (view_switch_->isChecked() != on) {
        const QSignalBlocker block(view_switch_);
        view_switch_->setChecked(on);
    }
    if (on) {
        acquisition_timer_->start();
        viewer_->start_cadencer();
        // A box already ticked emits no toggled signal, so its handler is called directly;
        // otherwise ticking it runs the handler.
        if (real_time_->isChecked())
            real_time_changed(true);  // restarts the frame-rate count
        else
            real_time_->setChecked(true);
    } else {
        acquisition_timer_->stop();
        viewer_->stop_cadencer();
        real_time_->setChecked(false);
        // Unticking the box stops this timer through real_time_changed, but not if the box was
        // already clear.
        fps_timer_->stop();
    }
}

void Tskeleton_tracker::real_time_changed(bool on) {
    core().options.real_time = on;
    if (on) {
        // The count and the clock start together, so the first rate covers only frames drawn from
        // now on.
        fps_frames_ = viewer_->frames_rendered();
        fps_clock_.start();
        fps_timer_->start();
    } else {
        fps_timer_->stop();
    }
}

void Tskeleton_tracker::fps_tick() {
    const std::uint64_t frames = viewer_->frames_rendered();
    // restart returns the elapsed time and begins the next interval in one step, so no time is
    // lost between ticks. The rate uses this measured time, not the timer's nominal second: 62
    // frames in 1040 ms give 59.6.
    const qint64 elapsed = fps_clock_.restart();
    const double rate =
        elapsed > 0 ? static_cast<double>(frames - fps_frames_) * 1000.0 / static_cast<double>(elapsed) : 0.0;
    // The next tick counts from here; the difference is unsigned, so the viewer's count must not
    // go backwards.
    fps_frames_ = frames;
    fps_label_->setText(QString::asprintf("%.*f FPS", 1, rate));
}

void Tskeleton_tracker::apply_camera_target() {
    // Dividing by 10.0f keeps the fraction: 7 becomes 0.7, where a whole-number division would
    // give 0.
    scene_.set_camera_target({static_cast<float>(target_[0]->value()) / 10.0f,
                              static_cast<float>(target_[1]->value()) / 10.0f,
                              static_cast<float>(target_[2]->value()) / 10.0f});
    viewer_->request_repaint();
}

void Tskeleton_tracker::smoothing_changed() {
    // All five values are sent together, in the order of SmoothingSection::edits, whichever one
    // changed.
    core().lee_suavizado({smoothing_[0]->value(), smoothing_[1]->value(), smoothing_[2]->value(),
                          smoothing_[3]->value(), smoothing_[4]->value()});
}

void Tskeleton_tracker::showEvent(QShowEvent* event) {
    QMdiSubWindow::showEvent(event);
    // Spontaneous events come from the window system, as when the main window is restored; they
    // must not restart the view or reset the selected sensor.
    if (event->spontaneous())
        return;
    // A close hides the content widget along with the window; show it again.
    content_->show();
    if (!sized_) {
        // The client area gets its size; the frame and title bar come on top.
        sized_ = true;
        // What the window has beyond its content is the frame. A 928 by 630 window with 920 by 600
        // content becomes 928 + 828 - 920 = 836 by 630 + 530 - 600 = 560. Done once, so a size the
        // user chose survives a close.
        resize(size() + QSize(kClientWidth, kClientHeight) - content_->size());
    }
    // Must come before show_mirrored_options: the main window hands over its seated mode on this
    // signal, and the boxes then copy the core's options.
    Q_EMIT showing();
    show_mirrored_options();
    set_view_on(true);
    sensors_->selectRow(0);
    // selectRow reports no change when row 0 is already selected, as it can be on a second
    // showing, so the row's handler is called directly.
    sensor_row_selected(0);
    setFocus();
}

// The view switch and the real-time box keep their state; the next showEvent restarts the drawing
// and the frame count through set_view_on.
void Tskeleton_tracker::closeEvent(QCloseEvent* event) {
    // Acquisition goes on: the assessments keep receiving skeletons.
    fps_timer_->stop();
    viewer_->stop_cadencer();
    QMdiSubWindow::closeEvent(event);
}
